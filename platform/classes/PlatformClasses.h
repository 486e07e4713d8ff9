// The platform's components in the class table, for the layer that creates them.
#pragma once

namespace platform {

// Registers the connector, the serializer and the reader. Any thread may call it, any number
// of times: the first call registers them, the others find them there.
void RegisterPlatformClasses();

}  // namespace platform
