/*
 * Plays the connector, serializer and reader for the client's tests by recording calls instead of
 * doing the work. Class factories build a fake on request, and the component operations go through
 * FakeWorld::Call, which logs them and can fail or throw at one chosen operation. The fakes share
 * one FakeWorld, so its log shows the order of calls across components, and its fields decide the
 * results handed back. They hold it by reference, so it must outlive them. Tests then read the
 * log, for example with ElementText.
 */
#include "FakeComponents.h"

#include <algorithm>
#include <new>
#include <utility>

#include "CodePage.h"
#include "ComRuntime.h"
#include "Connector.h"
#include "LiveObject.h"
#include "Reader.h"
#include "RefCount.h"
#include "Serializer.h"
#include "XmlNode.h"

namespace {

// A null BSTR has length 0 and is logged as "", just like an empty one. The stored length is used,
// so a zero character inside the text does not end it.
std::string Quote(BSTR text) {
  return "\"" + WideToAnsi(std::u16string_view(text ? text : u"", SysStringLen(text))) + "\"";
}

std::string IidName(REFIID riid) {
  if (riid == IID_IUnknown) return "IUnknown";
  if (riid == IID_IRunnableObject) return "IRunnableObject";
  if (riid == IID_IConnector) return "IConnector";
  if (riid == IID_ISerializer) return "ISerializer";
  if (riid == IID_IReader) return "IReader";
  // An interface without a name here still appears in the log, by its GUID.
  return GuidToString(riid);
}

// Reference counting and QueryInterface for a fake that implements Primary and Others.
template <class Primary, class... Others>
class FakeObject : public Primary, public Others... {
 public:
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = Find(riid);
    if (!*ppv) return E_NOINTERFACE;
    // The reference added here belongs to the caller. When Find gives null, nothing is added and
    // the caller's pointer is null.
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return m_refs.Increment(); }
  ULONG Release() override {
    // The count is kept in a local because m_refs is gone once the object deletes itself.
    const ULONG left = m_refs.Decrement();
    if (left == 0) delete this;
    return left;
  }

 protected:
  FakeObject() = default;
  // Virtual, so that the delete in Release also destroys the members of the derived fake.
  virtual ~FakeObject() = default;

  virtual void* Find(REFIID riid) {
    // A fake with several interfaces has several IUnknown bases. Going through Primary removes the
    // ambiguity and gives the same pointer for each IUnknown query, as COM identity requires.
    if (riid == IID_IUnknown || riid == Primary::kIID) return static_cast<IUnknown*>(static_cast<Primary*>(this));
    // The fold below keeps the first match among Others, and stays null when there is none.
    void* found = nullptr;
    ((found = found || riid != Others::kIID ? found : static_cast<Others*>(this)), ...);
    return found;
  }

 private:
  RefCount m_refs;
  LiveObject m_live;
};

class FakeStream final : public FakeObject<IByteStream> {
 public:
  explicit FakeStream(std::string name) : m_name(std::move(name)) {}
  const std::string& Name() const { return m_name; }

  HRESULT Write(const void* data, ULONG size) override {
    if (!data && size) return E_POINTER;
    m_bytes.append(static_cast<const char*>(data), size);
    return S_OK;
  }
  HRESULT Read(void* buffer, ULONG size, ULONG* read) override {
    // m_at never passes the end, so the subtraction cannot wrap, and a request for more than is
    // left is cut short.
    const std::size_t n = std::min<std::size_t>(size, m_bytes.size() - m_at);
    std::copy_n(m_bytes.data() + m_at, n, static_cast<char*>(buffer));
    m_at += n;
    if (read) *read = static_cast<ULONG>(n);
    // S_FALSE comes with the last byte, not with the read after it: 4 bytes stored and 4 asked for
    // give S_FALSE with a count of 4.
    return m_at == m_bytes.size() ? S_FALSE : S_OK;
  }
  // Shows the whole content wherever reading has got to. The pointer leads into m_bytes, so a
  // later Write or Clear can invalidate it.
  HRESULT View(const char** data, ULONG* size) override {
    *data = m_bytes.data();
    *size = static_cast<ULONG>(m_bytes.size());
    return S_OK;
  }
  HRESULT Clear() override {
    m_bytes.clear();
    // The position must go back with the bytes, or the next Read would subtract it from a smaller
    // size and wrap.
    m_at = 0;
    return S_OK;
  }

 private:
  std::string m_name;
  std::string m_bytes;
  std::size_t m_at = 0;
};

std::string Describe(const VARIANT& value) {
  switch (value.vt) {
    case VT_BSTR:
      return Quote(value.bstrVal);
    case VT_UNKNOWN: {
      if (!value.punkVal) return "unknown:null";
      // The stream's name tells in the log which stream was passed, as "unknown:request" or
      // "unknown:response".
      auto* stream = dynamic_cast<FakeStream*>(value.punkVal);
      return "unknown:" + (stream ? stream->Name() : std::string("other"));
    }
    default:
      return "vt:" + std::to_string(value.vt);
  }
}

// The node of a fault ("fault") or of the result ("node").
class FakeNode final : public FakeObject<IXMLDOMNode> {
 public:
  FakeNode(FakeWorld& world, std::string name) : m_world(world), m_name(std::move(name)) {}

  HRESULT raw_get_text(BSTR* text) override {
    *text = nullptr;
    HRESULT hr = m_world.Call(m_name + ".get_text");
    if (FAILED(hr)) return hr;
    // With resultTextAbsent the call succeeds and leaves a null text. A fault node can exist
    // without a resultText and then gives an empty one. Detach hands the string to the caller, who
    // must free it.
    if (!m_world.resultTextAbsent) *text = _bstr_t(std::string_view(m_world.resultText.value_or(""))).Detach();
    return S_OK;
  }

 private:
  FakeWorld& m_world;
  std::string m_name;
};

// A component: can be started, and can refuse its own interface.
template <class I>
class FakeComponent : public FakeObject<I, IRunnableObject> {
 public:
  using Interface = I;

  FakeComponent(FakeWorld& world, std::string name) : m_world(world), m_name(std::move(name)) {}

  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    m_world.log.push_back(m_name + ".QueryInterface(" + IidName(riid) + ")");
    return FakeObject<I, IRunnableObject>::QueryInterface(riid, ppv);
  }
  HRESULT Run() override {
    // Logged directly and not through Call, so failAt has no effect here and runStatus alone
    // decides the result.
    m_world.log.push_back(m_name + ".Run()");
    return m_world.creation[m_name].runStatus;
  }

 protected:
  void* Find(REFIID riid) override {
    // Only the component's own interface is refused. IUnknown and IRunnableObject are still found,
    // so the object can be created and run before the refusal shows.
    if (riid == I::kIID && m_world.creation[m_name].refuseInterface) return nullptr;
    return FakeObject<I, IRunnableObject>::Find(riid);
  }
  HRESULT Call(const char* operation, const std::string& arguments = "") {
    // The joined name, such as "connector.Prepare", is the form failAt has to match.
    return m_world.Call(m_name + "." + operation, arguments);
  }

  FakeWorld& m_world;
  std::string m_name;
};

class FakeConnector final : public FakeComponent<IConnector> {
 public:
  explicit FakeConnector(FakeWorld& world) : FakeComponent(world, "connector") {}

  HRESULT raw_RequestStream(IByteStream** stream) override { return Stream("RequestStream", "request", stream); }
  HRESULT raw_ResponseStream(IByteStream** stream) override { return Stream("ResponseStream", "response", stream); }
  HRESULT raw_GetProperty(BSTR name, VARIANT* value) override {
    // Releases what the caller's variant held, so it must be initialized before the call. It is
    // empty afterwards, whatever the result.
    VariantClear(value);
    HRESULT hr = Call("GetProperty", Quote(name));
    // No property has a value here, so a call that is not made to fail still ends in E_NOTIMPL.
    return FAILED(hr) ? hr : E_NOTIMPL;
  }
  HRESULT raw_SetProperty(BSTR name, const VARIANT& value) override {
    return Call("SetProperty", Quote(name) + ", " + Describe(value));
  }
  HRESULT raw_Prepare() override { return Call("Prepare"); }
  HRESULT raw_EndMessage() override { return Call("EndMessage"); }
  HRESULT raw_Connect() override {
    HRESULT hr = Call("Connect");
    // A failure set through failAt comes before connectStatus, and the call is logged either way.
    return FAILED(hr) ? hr : m_world.connectStatus;
  }
  HRESULT raw_BeginMessage() override { return Call("BeginMessage"); }

 private:
  // A new stream each time: its only reference is the caller's.
  HRESULT Stream(const char* operation, const char* name, IByteStream** stream) {
    *stream = nullptr;
    HRESULT hr = Call(operation);
    if (SUCCEEDED(hr)) *stream = new FakeStream(name);
    return hr;
  }
};

// No document is built and no order of calls is enforced. What was written can be read only from
// the log.
class FakeSerializer final : public FakeComponent<ISerializer> {
 public:
  explicit FakeSerializer(FakeWorld& world) : FakeComponent(world, "serializer") {}

  HRESULT raw_Init(const VARIANT& stream) override { return Call("Init", Describe(stream)); }
  HRESULT raw_BeginEnvelope(BSTR prefix, BSTR encodingStyle, BSTR encoding) override {
    return Call("BeginEnvelope", Quote(prefix) + ", " + Quote(encodingStyle) + ", " + Quote(encoding));
  }
  HRESULT raw_EndEnvelope() override { return Call("EndEnvelope"); }
  HRESULT raw_BeginBody(BSTR encodingStyle) override { return Call("BeginBody", Quote(encodingStyle)); }
  HRESULT raw_EndBody() override { return Call("EndBody"); }
  HRESULT raw_BeginElement(BSTR name, BSTR namespaceUri, BSTR encodingStyle, BSTR prefix) override {
    // ElementText looks for the quoted name followed by a comma, so the name has to stay the first
    // argument.
    return Call("BeginElement",
                Quote(name) + ", " + Quote(namespaceUri) + ", " + Quote(encodingStyle) + ", " + Quote(prefix));
  }
  HRESULT raw_EndElement() override { return Call("EndElement"); }
  HRESULT raw_WriteText(BSTR text) override { return Call("WriteText", Quote(text)); }
  HRESULT raw_Prepare() override { return Call("Prepare"); }
};

class FakeReader final : public FakeComponent<IReader> {
 public:
  explicit FakeReader(FakeWorld& world) : FakeComponent(world, "reader") {}

  HRESULT raw_Load(const VARIANT& source, BSTR baseUrl, VARIANT_BOOL* loaded) override {
    *loaded = VARIANT_FALSE;
    HRESULT hr = Call("Load", Describe(source) + ", " + Quote(baseUrl));
    // Load can succeed and still report VARIANT_FALSE, which lets a test tell a document that did
    // not load from a call that failed.
    if (SUCCEEDED(hr)) *loaded = m_world.loaded;
    return hr;
  }
  HRESULT raw_Fault(IXMLDOMNode** fault) override {
    *fault = nullptr;
    HRESULT hr = Call("Fault");
    // Success with a null pointer means that there is no fault.
    if (SUCCEEDED(hr) && m_world.fault) *fault = new FakeNode(m_world, "fault");
    return hr;
  }
  HRESULT raw_ResultNode(IXMLDOMNode** node) override {
    *node = nullptr;
    HRESULT hr = Call("ResultNode");
    // Without a resultText the call succeeds with no node. An empty resultText does give a node,
    // whose text is empty.
    if (SUCCEEDED(hr) && m_world.resultText) *node = new FakeNode(m_world, "node");
    return hr;
  }
};

template <class Fake>
ClassFactory FactoryOf(FakeWorld& world, const char* name) {
  // The world is held by reference and the name as a bare pointer, so both must outlive the
  // factory. The names passed in this file are literals.
  return [&world, name](REFIID riid, void** ppv) -> HRESULT {
    *ppv = nullptr;
    world.log.push_back(std::string(name) + ".Create(" + IidName(riid) + ")");
    // A failing status returns before anything is built, so no fake is left to release.
    const HRESULT status = world.creation[name].factoryStatus;
    if (FAILED(status)) return status;
    auto* object = new Fake(world);
    // The cast goes through the component's own interface because the fake has two IUnknown bases.
    world.created[name] = static_cast<IUnknown*>(static_cast<typename Fake::Interface*>(object));
    HRESULT hr = object->QueryInterface(riid, ppv);
    // Gives up the reference the object was built with. After a successful query the caller's
    // reference remains, and after a refused one this deletes the object.
    object->Release();
    return hr;
  };
}

}  // namespace

HRESULT FakeWorld::Call(const std::string& operation, const std::string& arguments) {
  // Logged before the failure is decided, so the log also holds the call that failed. failAt is
  // compared without the arguments and applies to each call of that operation while it is set.
  log.push_back(operation + "(" + arguments + ")");
  if (operation != failAt) return S_OK;
  if (throwBadAlloc) throw std::bad_alloc();
  return failStatus;
}

std::vector<std::string> FakeWorld::TakeLog() { return std::exchange(log, {}); }

FakeComponents::FakeComponents(FakeWorld& world)
    : m_connector(CLSID_Connector, FactoryOf<FakeConnector>(world, "connector")),
      m_serializer(CLSID_Serializer, FactoryOf<FakeSerializer>(world, "serializer")),
      m_reader(CLSID_Reader, FactoryOf<FakeReader>(world, "reader")) {}

// The count after the pair is the count before it: 2 goes to 3 and back, and 2 is returned. The
// object must be alive, with a reference held elsewhere.
ULONG RefsOf(IUnknown* object) {
  object->AddRef();
  return object->Release();
}

// Finds the first element of that name and gives its text only if the very next call wrote it.
// Otherwise the answer is nullopt, even when a later element of the same name has text.
std::optional<std::string> ElementText(const std::vector<std::string>& log, const std::string& name) {
  const std::string begin = "serializer.BeginElement(\"" + name + "\",";
  for (std::size_t i = 0; i + 1 < log.size(); ++i) {
    if (log[i].rfind(begin, 0) != 0) continue;
    const std::string& write = log[i + 1];
    const std::string prefix = "serializer.WriteText(\"";
    // The 2 is the closing quote and parenthesis. A logged WriteText("5") has 25 characters with
    // its "serializer." in front, the prefix takes 22, and 25 - 22 - 2 leaves the one character 5.
    // Quotes inside the text do no harm, since the ends are cut by length.
    if (write.rfind(prefix, 0) != 0 || write.size() < prefix.size() + 2) return std::nullopt;
    return write.substr(prefix.size(), write.size() - prefix.size() - 2);
  }
  return std::nullopt;
}
