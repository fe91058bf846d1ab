// Keyframe envelopes: evaluation, key lookup and the envelope file readers.
#include "zr/math/envelope.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <new>

#include "zr/kernel/fsa_alloc.h"
#include "zr/kernel/zrlog.h"
#include "zr/kernel/zrmalloc.h"
#include "zr/kernel/zrsysfuncs.h"

ZREnvelope::ZREnvelope(unsigned n, float minV, float maxV)
    : channels(n), minValue(minV), maxValue(maxV)
{
    // Zero key rows still leave the output row, so an envelope without keys can be evaluated.
    AllocateRows(0);
}

ZREnvelope::ZREnvelope(const ZREnvelope& o)
    : channels(o.channels), keys(o.keys), lastTime(o.lastTime), endMode(o.endMode),
      minValue(o.minValue), maxValue(o.maxValue), timeOffset(o.timeOffset)
{
    if (o.values) {
        AllocateRows(o.valueRows);
        // The extra row is the output row, so the copy also takes over the last evaluated values.
        std::memcpy(values, o.values, sizeof(float) * (valueRows + 1) * channels);
    }
}

ZREnvelope& ZREnvelope::operator=(const ZREnvelope& o)
{
    // Without this check, Clear would wipe the source of a self-assignment.
    if (this == &o) return *this;
    Clear();
    // Must come before AllocateRows, which sizes the array from channels.
    channels = o.channels;
    endMode = o.endMode;
    minValue = o.minValue;
    maxValue = o.maxValue;
    timeOffset = o.timeOffset;
    lastTime = o.lastTime;
    keys = o.keys;
    if (o.values) {
        AllocateRows(o.valueRows);
        std::memcpy(values, o.values, sizeof(float) * (valueRows + 1) * channels);
    }
    return *this;
}

ZREnvelope::~ZREnvelope()
{
    ZRfree(values);
}

// Drops keys and values but keeps channels, limits, time offset and end mode. Until rows are
// allocated again, output is null and Evaluate returns minValue.
void ZREnvelope::Clear()
{
    keys.clear();
    ZRfree(values);
    values = nullptr;
    output = nullptr;
    valueRows = 0;
}

// A zeroed value array of rows key rows plus the output row.
void ZREnvelope::AllocateRows(unsigned rows)
{
    ZRfree(values);
    size_t count = static_cast<size_t>(rows + 1) * channels;
    // With no channels, one float is still requested, because malloc(0) may return null and
    // ZRmalloc would then stop the program.
    values = static_cast<float*>(ZRmalloc(count ? sizeof(float) * count : sizeof(float)));
    std::memset(values, 0, count * sizeof(float));
    valueRows = rows;
    // The output row sits behind the key rows in the same block: 3 rows of 2 channels take 8
    // floats, with output at index 6. It goes away with values and is not freed separately.
    output = values + static_cast<size_t>(rows) * channels;
}

// Writes all channels to the output row and returns channel 0. The end mode applies only after the
// last key; a time before the first key gets the first key's values.
float ZREnvelope::Evaluate(float t)
{
    float c = t + timeOffset;
    const size_t count = keys.size();
    if (count > 0 && c > keys.back().time) {
        const float first = keys.front().time;
        const float span = keys.back().time - first;
        switch (endMode) {
        case kHold:
            c = keys.back().time;
            break;
        case kRepeat:
            // Wraps the time back into the key range. With keys from 1 to 3 and c = 6, fmod(5, 2)
            // is 1 and c becomes 2.
            c = static_cast<float>(std::fmod(static_cast<double>(c - first), static_cast<double>(span))) + first;
            break;
        case kReset: {
            // The output is the value nearest 0 within the limits: -1 to 1 gives 0, 2 to 5 gives
            // 2, and -5 to -2 gives -2.
            float v = minValue > 0.0f ? minValue : 0.0f;
            if (v > maxValue) v = maxValue;
            if (output)
                for (unsigned m = 0; m < channels; ++m) output[m] = v;
            lastTime = c;
            return 0.0f;
        }
        case kOscillate: {
            // Runs forward and then backward over a double span. With keys from 1 to 3 and c = 4,
            // h is 3, which is past the span of 2, so it turns back to 1 and c becomes 2.
            float h = static_cast<float>(std::fmod(static_cast<double>(c - first), 2.0 * span));
            c = (h > span ? span - (h - span) : h) + first;
            break;
        }
        default:
            break;
        }
    }
    if (!output || count > valueRows) {
        // Cleared, or keys without value rows: nothing to read from.
        if (count == 0 && output)
            for (unsigned m = 0; m < channels; ++m) output[m] = minValue;
        return count == 0 ? minValue : 0.0f;
    }
    if (count == 0) {
        for (unsigned m = 0; m < channels; ++m) output[m] = minValue;
        return minValue;
    }
    // A single key has no segment to blend over, so its values are copied as they are.
    if (count == 1) {
        for (unsigned m = 0; m < channels; ++m) output[m] = values[m];
        lastTime = t;
        return channels ? output[0] : 0.0f;
    }

    // i: the first key at or after c. Past every key (an unknown end mode, or a NaN time)
    // the last segment is used.
    size_t i = 0;
    while (i < count && !(c <= keys[i].time)) ++i;
    if (i == count) i = count - 1;
    // The segment runs from key f to key i, with f0 and C as the outer neighbours for the spline.
    // At or before the first key, f and i are both 0.
    const size_t f = i > 0 ? i - 1 : 0;
    const size_t f0 = f > 0 ? f - 1 : 0;
    const size_t C = i + 1;
    const ZREnvelopeKey& kf = keys[f];
    const ZREnvelopeKey& ki = keys[i];
    const float h = ki.time - kf.time;
    // Position within the segment, from 0 to 1. Keys at the same time, or f equal to i, would
    // divide by zero, so o is 0 and key f's value results.
    const float o = h != 0.0f ? (c - kf.time) / h : 0.0f;
    const unsigned n = channels;

    // The key at the end of a segment decides its shape: spline 1 curves it, anything else gives a
    // straight line.
    if (ki.spline == 1) {
        // Hermite weights. At o = 0 only h1 is 1 and at o = 1 only h2 is, so the curve passes
        // through both keys. At o = 0.5 they are h1 = h2 = 0.5, h3 = 0.125 and h4 = -0.125.
        const float h2 = 3.0f * o * o - 2.0f * o * o * o;
        const float h1 = 1.0f - h2;
        const float h3 = o * o * o - 2.0f * o * o + o;
        const float h4 = o * o * o - o * o;
        // Tension, continuity and bias weight the value differences on either side of a key: af
        // and bf for the tangent leaving key f, ai and bi for the one arriving at key i. With all
        // three settings at 0, each weight is 1.
        const float af = (1.0f - kf.tension) * (1.0f + kf.continuity) * (1.0f + kf.bias);
        const float bf = (1.0f - kf.tension) * (1.0f - kf.continuity) * (1.0f - kf.bias);
        const float ai = (1.0f - ki.tension) * (1.0f - ki.continuity) * (1.0f + ki.bias);
        const float bi = (1.0f - ki.tension) * (1.0f + ki.continuity) * (1.0f - ki.bias);
        for (unsigned m = 0; m < n; ++m) {
            const float p0 = values[f0 * n + m];
            const float p1 = values[f * n + m];
            const float p2 = values[i * n + m];
            float t1, t2;
            // The time ratio fits the tangent to unevenly spaced keys. With even spacing, neutral
            // settings and values 0, 1, 3, it is 0.5 * (1 + 2) = 1.5. The first segment has no
            // earlier key and uses its own difference for both parts.
            if (f != 0)
                t1 = ((ki.time - kf.time) / (ki.time - keys[f0].time)) * (af * (p1 - p0) + bf * (p2 - p1));
            else
                t1 = 0.5f * (af + bf) * (p2 - p1);
            // The last segment has no key after it, so the tangent at its end comes from p2 - p1
            // alone.
            if (C >= count) {
                t2 = 0.5f * (ai + bi) * (p2 - p1);
            } else {
                const float p3 = values[C * n + m];
                t2 = ((ki.time - kf.time) / (keys[C].time - kf.time)) * (ai * (p2 - p1) + bi * (p3 - p2));
            }
            output[m] = h1 * p1 + h2 * p2 + h3 * t1 + h4 * t2;
        }
    } else {
        for (unsigned m = 0; m < n; ++m) {
            const float p1 = values[f * n + m];
            const float p2 = values[i * n + m];
            output[m] = p1 + (p2 - p1) * o;
        }
    }
    lastTime = t;
    return n ? output[0] : 0.0f;
}

// Looks at the stored key values only; a spline may go beyond them between keys. Without keys or
// values, or for a channel out of range, the configured limit is returned.
float ZREnvelope::GetMinValue(unsigned channel) const
{
    if (channel >= channels || keys.empty() || !values) return minValue;
    float v = values[channel];
    // Stopping at valueRows keeps the output row, which follows the key rows, out of the
    // comparison.
    for (size_t k = 1; k < keys.size() && k < valueRows; ++k)
        if (values[k * channels + channel] < v) v = values[k * channels + channel];
    return v;
}

float ZREnvelope::GetMaxValue(unsigned channel) const
{
    if (channel >= channels || keys.empty() || !values) return maxValue;
    float v = values[channel];
    for (size_t k = 1; k < keys.size() && k < valueRows; ++k)
        if (values[k * channels + channel] > v) v = values[k * channels + channel];
    return v;
}

// Takes the first match in stored order, which is the nearest key when times ascend. The pointer
// leads into keys, so it must not be used after Clear or a load.
ZREnvelopeKey* ZREnvelope::FindKeyAtOrAfter(float t)
{
    for (ZREnvelopeKey& k : keys)
        if (k.time >= t) return &k;
    return nullptr;
}

ZREnvelopeKey* ZREnvelope::FindKeyAtOrBefore(float t)
{
    for (ZREnvelopeKey& k : keys)
        if (k.time <= t) return &k;
    return nullptr;
}

ZREnvelopeKey* ZREnvelope::FindKeyInRange(float t0, float t1)
{
    if (keys.empty()) return nullptr;
    ZREnvelopeKey* a = FindKeyAtOrAfter(t0);
    ZREnvelopeKey* b = FindKeyAtOrBefore(t1);
    if (!a || !b || a->time > t1 || t0 > b->time) return nullptr;
    if (a == b) return a;
    float mid = t0 + (t1 - t0) * 0.5f;
    ZREnvelopeKey* s = FindKeyAtOrAfter(mid);
    ZREnvelopeKey* p = FindKeyAtOrBefore(mid);
    if (!s) return p;
    if (!p || s == p) return s;
    return mid - p->time <= s->time - mid ? p : s;
}

// File readers.

namespace {

constexpr int kLineSize = 1024;

// One line of the file; false at the end of data.
bool ReadLine(MediaFile* file, char* line)
{
    line[0] = '\0';
    return g_tavlibFuncs->GetLine(line, kLineSize - 1, file) != nullptr;
}

// A line holding one integer, read like sscanf "%d": value is left as it was when the line
// holds no number; a number beyond the int range reads as LONG_MAX or LONG_MIN. False at the
// end of data.
bool ReadInt(MediaFile* file, char* line, long& value)
{
    if (!ReadLine(file, line)) return false;
    char* end = nullptr;
    long v = std::strtol(line, &end, 10);
    if (end == line) return true;
    if (v > INT_MAX) v = LONG_MAX;
    if (v < INT_MIN) v = LONG_MIN;
    value = v;
    return true;
}

// Splits a value line at the delimiters into channels 0, 1, ...; returns the tokens found.
unsigned ReadValueLine(char* line, const char* delimiters, float* row, unsigned channels)
{
    unsigned m = 0;
    char* save = nullptr;
    for (char* tok = strtok_r(line, delimiters, &save); tok; tok = strtok_r(nullptr, delimiters, &save)) {
        // Surplus tokens are not stored, and counting stops at the first of them: two channels and
        // the line "1 2 3 4" store 1 and 2 and return 3. Missing tokens leave the row's remaining
        // cells unchanged.
        if (m >= channels) {
            ++m;
            break;
        }
        row[m++] = static_cast<float>(std::atof(tok));
    }
    return m;
}

}  // namespace

// Replaces the contents with those read from the file. The first word selects the reader; an
// unknown word, or a reader that fails, leaves the envelope cleared.
void ZREnvelope::Load(MediaFile* file)
{
    Clear();
    if (!file || !g_tavlibFuncs) {
        LogPrintf("ZREnvelope::Load: no file to read\n");
        return;
    }
    // NaN or infinite key values would give every evaluation NaN: refused like a damaged file.
    const auto finite = [this] {
        for (const ZREnvelopeKey& k : keys)
            if (!std::isfinite(k.time) || !std::isfinite(k.tension) || !std::isfinite(k.continuity) ||
                !std::isfinite(k.bias))
                return false;
        for (size_t i = 0; i < size_t(valueRows) * channels; ++i)
            if (!std::isfinite(values[i])) return false;
        return std::isfinite(minValue) && std::isfinite(maxValue) && std::isfinite(timeOffset);
    };
    char line[kLineSize];
    if (!ReadLine(file, line)) return;
    char word[kLineSize];
    if (std::sscanf(line, "%1023s", word) != 1) return;
    bool ok = true;
    if (std::strcmp(word, "DREN") == 0)
        ok = LoadEngineFormat(file);
    else if (std::strcmp(word, "LWEN") == 0 || std::strcmp(word, "LWMO") == 0)
        ok = LoadOldFormat(file);
    else
        return;
    if (ok && !finite()) {
        LogPrintf("ZREnvelope::Load: bad envelope file: a key with a value that is not a finite number\n");
        // Clear keeps these three, so a NaN among them would go on affecting Evaluate after the
        // refusal.
        minValue = maxValue = timeOffset = 0.0f;
        ok = false;
    }
    if (!ok) Clear();
}

namespace {

// Must pass before the counts are cast to unsigned and used as sizes. It also refuses the -1 that
// keyCount keeps when its line holds no number.
bool CountsSane(long channels, long keyCount)
{
    if (channels < 0 || channels > ZREnvelope::kMaxChannels || keyCount < 0 ||
        keyCount > ZREnvelope::kMaxKeys) {
        LogPrintf("ZREnvelope::Load: bad envelope file: %ld channels, %ld keys\n", channels, keyCount);
        return false;
    }
    return true;
}

void LogTruncated()
{
    LogPrintf("ZREnvelope::Load: bad envelope file: the file ends early\n");
}

}  // namespace

bool ZREnvelope::LoadEngineFormat(MediaFile* file)
{
    char line[kLineSize];
    long n = channels, keyCount = -1;
    if (!ReadInt(file, line, n) || !ReadInt(file, line, keyCount)) {
        LogTruncated();
        return false;
    }
    if (!CountsSane(n, keyCount)) return false;
    channels = static_cast<uint32_t>(n);
    // Starts from the current settings, so a line without a number leaves its setting as it was.
    float settings[3] = {minValue, maxValue, timeOffset};
    for (float& s : settings) {
        if (!ReadLine(file, line)) {
            LogTruncated();
            return false;
        }
        std::sscanf(line, "%f", &s);
    }
    minValue = settings[0];
    maxValue = settings[1];
    timeOffset = settings[2];
    // Follows the assignment of channels, which sets the row width; the zeroed rows supply 0 for
    // values a line leaves out.
    AllocateRows(static_cast<unsigned>(keyCount));

    // Declared outside the loop, so fields missing from a short line keep the previous key's
    // values: after a tension of 0.5, a line with only a time and a flag gives 0.5 again.
    ZREnvelopeKey key;
    int linear = 0;
    for (long k = 0; k < keyCount; ++k) {
        if (!ReadLine(file, line)) {
            LogTruncated();
            return false;
        }
        ReadValueLine(line, " ", values + k * channels, channels);
        if (!ReadLine(file, line)) {
            LogTruncated();
            return false;
        }
        std::sscanf(line, "%f %d %f %f %f", &key.time, &linear, &key.tension, &key.continuity, &key.bias);
        // The file's flag is the reverse of the field: 1 means linear and is stored as 0, and any
        // other number selects the spline.
        key.spline = linear == 1 ? 0 : 1;
        keys.push_back(key);
    }
    int mode = 0;
    // The closing line is optional: its first word is skipped and the number after it is taken if
    // it is 1 to 3. "x 2" gives mode 2; "x 7" or no line gives kHold.
    if (ReadLine(file, line) && std::sscanf(line, "%*s %d", &mode) == 1 && mode >= 1 && mode <= 3)
        endMode = mode;
    else
        endMode = kHold;
    return true;
}

// Reads version, channel count and key count, then the keys. Version 2 has one line per key with a
// single value, version 1 a line of values followed by a line of key settings; other versions add
// no keys.
bool ZREnvelope::LoadOldFormat(MediaFile* file)
{
    char line[kLineSize];
    long version = 0, n = channels, keyCount = -1;
    if (!ReadInt(file, line, version) || !ReadInt(file, line, n) || !ReadInt(file, line, keyCount)) {
        LogTruncated();
        return false;
    }
    if (!CountsSane(n, keyCount)) return false;
    channels = static_cast<uint32_t>(n);
    AllocateRows(static_cast<unsigned>(keyCount));

    ZREnvelopeKey key;
    int linear = 0;
    float value0 = 0.0f;
    for (long k = 0; k < keyCount; ++k) {
        float* row = values + k * channels;
        if (version == 2) {
            if (!ReadLine(file, line)) {
                LogTruncated();
                return false;
            }
            std::sscanf(line, "%f %f %d %f %f %f", &value0, &key.time, &linear, &key.tension,
                        &key.continuity, &key.bias);
            // With no channels, a row has no cells to write to.
            if (channels > 0) row[0] = value0;
        } else if (version == 1) {
            if (!ReadLine(file, line)) {
                LogTruncated();
                return false;
            }
            if (ReadValueLine(line, " \n", row, channels) == 0) continue;  // no values: skipped
            if (!ReadLine(file, line)) {
                LogTruncated();
                return false;
            }
            std::sscanf(line, "%f %d %f %f %f", &key.time, &linear, &key.tension, &key.continuity, &key.bias);
        } else {
            continue;
        }
        key.spline = linear == 1 ? 0 : 1;
        keys.push_back(key);
    }
    // This format carries no limits, offset or end mode, so those of an earlier load are reset.
    minValue = maxValue = timeOffset = 0.0f;
    endMode = kHold;
    return true;
}

namespace {
using EnvelopePool = FSA_Alloc<112, 36>;
static_assert(sizeof(ZRSharedEnvelope) <= 112, "a shared envelope lives in a 112-byte cell");
}  // namespace

// The new envelope has no channels or keys and one reference, which belongs to the caller and is
// given up through ReleaseEnvelope.
void AllocEnvelope(ZRSharedEnvelope** out)
{
    *out = new (EnvelopePool::Alloc()) ZRSharedEnvelope{ZREnvelope(0, 0.0f, 0.0f), 1};
}

void ReleaseEnvelope(ZRSharedEnvelope* envelope)
{
    // Null is ignored, and only the release that brings the count to 0 goes on.
    if (!envelope || --envelope->refs > 0)
        return;
    // The object was built by placement new in a pool cell, so the destructor is called by hand to
    // free its values before the cell goes back; delete would not fit here.
    envelope->~ZRSharedEnvelope();
    EnvelopePool::Free(envelope);
}
