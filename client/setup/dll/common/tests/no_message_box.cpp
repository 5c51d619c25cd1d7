// The native build has no message boxes, so its hook starts empty.
#include "client/setup/dll/common/c_src/messages/message_box.h"

message_callback message_hook;
