// The CRC-32 of the boot service CalculateCrc32 and of the table headers
// (ISO 3309 polynomial, reflected, initial value and final XOR all ones).
#pragma once

#include <cstddef>
#include <cstdint>

namespace host {

uint32_t Crc32(const void* data, size_t size);

}  // namespace host
