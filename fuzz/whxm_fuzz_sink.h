// A receiver for the protocol and demo fuzzers that reads every buffer it is given to its end, so that
// the sanitizers see any byte the decoder hands on beyond its data.
#pragma once

#include <cstdint>

#include "whxmnet/networkif.h"

class FuzzSink : public EventIF {
public:
    void TimeSync(uint32_t, uint32_t) override {}
    void Notify(int, intptr_t, intptr_t) override {}
    void ReportError(const char*) override {}
    void ObjectAdd(uint16_t, uint16_t, uint16_t, EncodeBuffer* s) override { Touch(s); }
    void ObjectRemove(uint16_t, uint16_t) override {}
    void ObjectUpdate(uint16_t, uint16_t, EncodeBuffer* s) override { Touch(s); }
    void UserAdd(uint16_t, uint32_t, EncodeBuffer* b) override { Touch(b); }
    void UserRemove(uint16_t) override {}
    void UserUpdate(uint16_t, EncodeBuffer* b) override { Touch(b); }
    void GameEvent(EncodeBuffer* e, uint32_t, uint32_t) override { Touch(e); }
    void ServerNotify(uint8_t, EncodeBuffer* b) override { Touch(b); }
    uint32_t sum = 0;

private:
    // A buffer whose bit count claims more than its bytes hold stops the run as well.
    void Touch(EncodeBuffer* b) {
        if (!b) return;
        const int bits = b->GetBitLength();
        if (bits < 0 || (bits + 7) / 8 > b->GetLength()) __builtin_trap();
        for (int i = 0; i < b->GetLength(); ++i) sum += b->GetData()[i];
    }
};
