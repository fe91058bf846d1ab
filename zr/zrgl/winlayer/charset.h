// The 8-bit text the host speaks (Mac OS Roman: ASCII below 128) against the window
// system's code points and UTF-8. A character without a byte becomes "?".
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

uint8_t CodePointToHostByte(uint32_t codepoint);
uint32_t HostByteToCodePoint(uint8_t byte);
// Malformed UTF-8 sequences count as one "?" per byte.
std::string UTF8ToHostText(const char* utf8);
std::string HostTextToUTF8(const char* text, size_t length);
