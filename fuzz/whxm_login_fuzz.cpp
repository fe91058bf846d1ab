// The login reply readers on arbitrary bodies: the version reply (challenge and salt, then the
// salt check and, for cheap settings, the proof) and the login result.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "whxmnet/login.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> copy(data, data + size);
    EncodeBuffer body;
    body.SetBuffer(copy.data(), static_cast<int>(copy.size()));
    // The last byte's unused bits, as a packet field would give them.
    if (size > 0) body.m_lastbits = data[0] & 7;

    whxm::VersionReply version;
    whxm::ReadVersionReply(body, &version);
    if (strlen(version.salt) > static_cast<size_t>(whxm::kSaltLength)) __builtin_trap();
    char why[96];
    if (version.salt[0] && whxm::CheckBcryptSalt(version.salt, why, sizeof(why)) && version.salt[4] == '0' &&
        version.salt[5] == '4') {
        whxm::LoginProof proof;
        char error[160];
        whxm::ComputeLoginProof("fuzz", version.challenge, version.salt, &proof, error, sizeof(error));
    }

    whxm::LoginResult result;
    whxm::ReadLoginResult(body, &result);
    if (strlen(result.text) > static_cast<size_t>(whxm::kLoginTextLength) ||
        strlen(result.text2) > static_cast<size_t>(whxm::kLoginTextLength))
        __builtin_trap();
    body.SetBuffer(nullptr, 0);
    return 0;
}
