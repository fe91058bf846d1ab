// The canvas's "CANVASLINES" text: any bytes parse without overrunning or trapping, and every
// segment is finite.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "iup/driver/iupkr_canvaslines.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    for (const IupkrCanvasSegment& s : iupkrParseCanvasLines(text.c_str(), 3, 4)) {
        if (!std::isfinite(s.x) || !std::isfinite(s.y) || !std::isfinite(s.w) || !std::isfinite(s.h))
            std::abort();
        if ((s.flags & 0xc) != 0xc)
            std::abort();
    }
    return 0;
}
