#include "terminal/terminal_table.h"

#include "include/image_state.h"

IMAGE_STATE TERMINAL_DEVICE** TerminalTable = nullptr;
IMAGE_STATE UINT8* PortSlotList = nullptr;
