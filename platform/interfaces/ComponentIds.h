// Identities of the SOAP components and of the interfaces the client uses.
#pragma once

#include "Guid.h"

inline constexpr CLSID CLSID_Connector = MakeGuid("{6205B8C9-75FF-4623-A50A-88E1F14EAFF2}");
inline constexpr IID IID_IConnector = MakeGuid("{09BC1FF4-5711-4B93-B01D-DDD826EBD353}");

inline constexpr CLSID CLSID_Serializer = MakeGuid("{ADE424F3-AA10-471D-8A0A-687534555900}");
inline constexpr IID IID_ISerializer = MakeGuid("{ADE424F3-0474-4231-AB31-4A254897700B}");

inline constexpr CLSID CLSID_Reader = MakeGuid("{FDE424F3-AA10-471D-8A0A-6875C17B5914}");
inline constexpr IID IID_IReader = MakeGuid("{FDE424F3-0474-4231-AB31-4A037C9A98BB}");

inline constexpr IID IID_IXMLDOMNode = MakeGuid("{2933BF80-7B36-11D2-B20E-00C04F983E60}");

// The byte stream between connector, serializer and reader; this platform's own.
inline constexpr IID IID_IByteStream = MakeGuid("{8C4B2E71-9D3A-4F60-B5E8-1A7C3D9F0E42}");
