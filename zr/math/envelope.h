// Keyframed curves of float channels with TCB-spline or linear segments, read from the
// engine's envelope files ("DREN") and the older "LWEN"/"LWMO" formats.
#pragma once

#include <cstdint>
#include <vector>

struct MediaFile;

struct ZREnvelopeKey {
    float time = 0.0f;
    float tension = 0.0f;
    float continuity = 0.0f;
    float bias = 0.0f;
    int32_t spline = 1;  // 1: the segment ending at this key is a TCB spline; 0: linear
};

class ZREnvelope {
public:
    enum EndMode : int32_t { kHold = 0, kRepeat = 1, kReset = 2, kOscillate = 3 };

    // Files with more channels or keys than these are rejected.
    static constexpr int kMaxChannels = 64;
    static constexpr int kMaxKeys = 65536;

    ZREnvelope(unsigned channels = 0, float minValue = 0.0f, float maxValue = 0.0f);
    ZREnvelope(const ZREnvelope& other);
    ZREnvelope& operator=(const ZREnvelope& other);
    virtual ~ZREnvelope();

    // Fills the output row for time t and returns the first channel's value (0 in the reset case).
    virtual float Evaluate(float t);
    // Removes every key and frees the value array; channels and settings stay.
    virtual void Clear();

    float GetMinValue(unsigned channel) const;
    float GetMaxValue(unsigned channel) const;
    ZREnvelopeKey* FindKeyAtOrAfter(float t);
    ZREnvelopeKey* FindKeyAtOrBefore(float t);
    ZREnvelopeKey* FindKeyInRange(float t0, float t1);

    // Reads an envelope file from an open media handle (the caller closes it). A file that
    // cannot be read leaves the envelope empty.
    void Load(MediaFile* file);

    // The value of channel m at key k.
    float KeyValue(unsigned k, unsigned m) const { return values[k * channels + m]; }
    unsigned KeyCount() const { return static_cast<unsigned>(keys.size()); }

    uint32_t channels = 0;
    float* values = nullptr;  // (value rows + 1) · channels floats; the last row is the output
    std::vector<ZREnvelopeKey> keys;
    float lastTime = 0.0f;
    float* output = nullptr;
    int32_t endMode = kHold;
    float minValue = 0.0f;
    float maxValue = 0.0f;
    float timeOffset = 0.0f;

private:
    void AllocateRows(unsigned rows);
    bool LoadEngineFormat(MediaFile* file);
    bool LoadOldFormat(MediaFile* file);
    unsigned valueRows = 0;  // number of key value rows in values
};

// A counted envelope in a cell of the program's envelope pool (112-byte cells, 36 a block).
struct ZRSharedEnvelope {
    ZREnvelope envelope;
    int32_t refs;
};
// A new envelope (no channels, minimum and maximum 0) with one reference, stored in *out.
void AllocEnvelope(ZRSharedEnvelope** out);
// Drops one reference (nothing for null); the last destroys the envelope and returns its cell.
void ReleaseEnvelope(ZRSharedEnvelope* envelope);
