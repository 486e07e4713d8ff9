// One request of a service operation, as Read and Write both make it: the preparation, then
// the action, the request and the response, each answering its failures with the
// operation's own status. What differs between the operations is a ServiceOperation, the
// texts of the call and what is read from an answer that is not a fault.
#pragma once

#include <cstddef>

#include "ComSupport.h"
#include "ServiceTexts.h"
#include "SyncClient.h"

namespace client {

constexpr std::size_t kParameterCount = 5;

// One parameter element: its name and the namespace argument of its begin element.
struct ParameterElement {
  const char* name;
  const char* namespaceUri;
};

// Which failures a phase turns into its status.
enum class Caught {
  kEverything,
  kComponentFailures,  // a _com_error only; any other exception goes to the caller
};

// What one operation sends, and the status that answers each way its request can fail.
struct ServiceOperation {
  const char* name;                              // the operation element; ends the action URI
  ParameterElement parameters[kParameterCount];  // in the order they are sent
  // Any failure while the action is set or the message begun.
  HRESULT actionFailed;
  // A failure while the request is written or exchanged, of the kinds requestCatches names.
  HRESULT requestFailed;
  Caught requestCatches;
  // Any failure while the answer is loaded or read.
  HRESULT responseFailed;
  // The answer is the service's fault.
  HRESULT fault;
};

// The text of one parameter in one call: 8-bit text, widened as it is written, or one that
// the caller widened before (a text whose conversion belongs to its preparation).
class ParameterText {
 public:
  ParameterText(const char* ansi) : m_ansi(ansi) {}      // NOLINT(google-explicit-constructor)
  ParameterText(const _bstr_t& wide) : m_wide(&wide) {}  // NOLINT(google-explicit-constructor)

  void WriteTo(ISerializerPtr& serializer) const {
    if (m_wide) {
      serializer->WriteText(*m_wide);
    } else {
      serializer->WriteText(m_ansi);
    }
  }

 private:
  const char* m_ansi = nullptr;
  const _bstr_t* m_wide = nullptr;
};

template <const ServiceOperation& operation>
class ServiceExchange {
 public:
  // Makes one request of the operation through the client's components. A failure of the
  // preparation (prepare of the connector, then of the serializer) is thrown to the caller.
  // texts are this call's parameter texts, in the operation's order. readAnswer runs in the
  // response phase once the answer is loaded and is not a fault: its status is the result,
  // and what it throws ends the request as a response that cannot be read.
  template <class ReadAnswer>
  static HRESULT Run(CSyncClient& client, const ParameterText (&texts)[kParameterCount], ReadAnswer readAnswer) {
    client.m_pConnector->Prepare();
    client.m_pSerializer->Prepare();

    // The action: names the operation to the connector and begins the message.
    try {
      const ActionTexts& action = Action();
      client.m_pConnector->SetProperty(action.name, action.value);
      client.m_pConnector->BeginMessage();
    } catch (...) {
      return operation.actionFailed;
    }

    // The request: the envelope into the connector's request stream, then the exchange.
    try {
      WriteRequest(client, texts);
      // The exchange: on return the response is there to be read.
      client.m_pConnector->EndMessage();
    } catch (const _com_error&) {
      return operation.requestFailed;
    } catch (...) {
      if (operation.requestCatches == Caught::kComponentFailures) throw;
      return operation.requestFailed;
    }

    // The response: the answer into the reader, tested for a fault, then read on.
    try {
      // What the load returns is not used: a response it cannot read fails it.
      {
        IByteStreamPtr stream = client.m_pConnector->ResponseStream();
        // The request texts exist: the request made them.
        client.m_pReader->Load(_variant_t(static_cast<IUnknown*>(stream.GetInterfacePtr())), Request().empty);
      }
      // A fault is the service's answer, not a broken response.
      if (IXMLDOMNodePtr fault = client.m_pReader->Fault()) return operation.fault;
      return readAnswer();
    } catch (...) {
      return operation.responseFailed;
    }
  }

 private:
  // The texts that every request of the operation passes unchanged, converted once for the
  // process rather than at each request. Each part is made where the request first needs it,
  // so that a failure to make it ends the request as a failure of that phase would.
  struct ActionTexts {
    const _bstr_t name{kPropertySoapAction};
    const _variant_t value{ActionUri(operation.name).c_str()};
  };
  struct RequestTexts {
    RequestTexts() {
      for (std::size_t i = 0; i < kParameterCount; ++i) {
        parameterNames[i] = operation.parameters[i].name;
        parameterNamespaces[i] = operation.parameters[i].namespaceUri;
      }
    }
    const _bstr_t soap{"soap"}, standard{"STANDARD"}, none{"NONE"}, empty{""}, q1{"q1"};
    const _bstr_t name{operation.name}, messageNamespace{MessageNamespaceUri().c_str()};
    _bstr_t parameterNames[kParameterCount], parameterNamespaces[kParameterCount];
  };

  static const ActionTexts& Action() {
    static const ActionTexts texts;
    return texts;
  }
  static const RequestTexts& Request() {
    static const RequestTexts texts;
    return texts;
  }

  static void WriteRequest(CSyncClient& client, const ParameterText (&texts)[kParameterCount]) {
    const RequestTexts& request = Request();
    ISerializerPtr& serializer = client.m_pSerializer;
    // The VARIANT holds a reference of its own for the call; the stream is released after it.
    {
      IByteStreamPtr stream = client.m_pConnector->RequestStream();
      serializer->Init(_variant_t(static_cast<IUnknown*>(stream.GetInterfacePtr())));
    }
    serializer->BeginEnvelope(request.soap, request.standard, request.empty);
    serializer->BeginBody(request.standard);
    serializer->BeginElement(request.name, request.messageNamespace, request.none, request.q1);
    // The parameters carry no prefix of their own.
    for (std::size_t i = 0; i < kParameterCount; ++i) {
      serializer->BeginElement(request.parameterNames[i], request.parameterNamespaces[i], request.none, request.empty);
      texts[i].WriteTo(serializer);
      serializer->EndElement();
    }
    serializer->EndElement();
    serializer->EndBody();
    serializer->EndEnvelope();
  }
};

}  // namespace client
