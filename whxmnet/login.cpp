/*
 * Builds and reads the bodies of the login exchange and derives the password proofs sent in it.
 * ChooseServer settles host and login name; ReadVersionReply then takes the challenge and perhaps
 * a salt from the answer to PutVersionRequest. ComputeLoginProof combines these with the password,
 * PutLoginInfo writes the result and ReadLoginResult reads the verdict. Nothing is kept here
 * between calls: the values travel in the caller's structures, and the two readers rewind their
 * buffer and reset their output first.
 */
#include "whxmnet/login.h"

#include <crypt.h>

#include <cstdio>
#include <cstring>
#include <memory>

#include "whxmnet/records.h"
#include "zr/archive/blowfish.h"
#include "zr/kernel/zrlog.h"
#include "zr/utils/sha2.h"

namespace whxm {

// Longer prefixes come before the shorter ones that begin them; the last row is this machine.
const ServerRow kServerTable[kServerRows] = {
    {"test2", "test2.kestrune.net"}, {"test", "test.kestrune.net"}, {"beta", "beta.kestrune.net"},
    {"dev", "dev.kestrune.net"},     {"eu", "eu.kestrune.net"},     {"us", "us.kestrune.net"},
    {"asia", "asia.kestrune.net"},   {"localhost", "127.0.0.1"},
};

namespace {

// The buffer needs limit + 1 bytes, the last for the terminator. Null text gives an empty string,
// and longer text is cut at limit characters.
void CopyLimited(char* out, const char* text, size_t limit) {
    if (!text) text = "";
    size_t n = strnlen(text, limit);
    memcpy(out, text, n);
    out[n] = 0;
}

// A string field read into a buffer of size bytes; true when it held at most size - 1
// characters.
bool ReadText(EncodeBuffer& buf, char* out, int size) {
    const int length = buf.GetString(out, size, enctbl::ASCII);
    return length < size;
}

}  // namespace

void ChooseServer(const char* server, const char* loginName, char serverOut[kServerLength + 1],
                  char loginOut[kLoginNameLength + 1]) {
    if (!loginName) loginName = "";
    const char* name = loginName;
    const char* host = server;
    const char* colon = strchr(loginName, ':');
    if (colon) {
        // Only the beginning of the name is compared, so "eu:anna" and "europe:anna" both take the
        // eu row and leave "anna". With a colon but no matching row, the given server and the
        // whole name stay.
        for (const ServerRow& row : kServerTable) {
            if (strncmp(loginName, row.prefix, strlen(row.prefix)) == 0) {
                host = row.host;
                name = colon + 1;
                break;
            }
        }
    }
    CopyLimited(serverOut, host, kServerLength);
    CopyLimited(loginOut, name, kLoginNameLength);
    if (colon) LogPrintf("Using server %s, loginname %s\n", serverOut, loginOut);
}

void PutVersionRequest(EncodeBuffer& body, uint8_t flag, uint8_t oemId, const char* loginName,
                       const char* versionText) {
    body.PutUInt8(133, enctbl::NONE);
    body.PutUInt8(flag, enctbl::NONE);
    body.PutUInt8(12, enctbl::NONE);
    body.PutUInt8(oemId, enctbl::NONE);
    body.PutString(loginName ? loginName : "", enctbl::ASCII);
    body.PutString(versionText ? versionText : "", enctbl::ASCII);
}

void ReadVersionReply(EncodeBuffer& reply, VersionReply* out) {
    *out = VersionReply{};
    reply.BeginRead();
    out->current = reply.GetBool();
    if (!out->current) return;
    for (int i = 0; i < 8; ++i) out->challenge[i] = reply.GetUInt8(enctbl::NONE);
    // The shorter form of the reply ends after 8 challenge bytes. The other 24 then stay zero and
    // the salt empty, which makes ComputeLoginProof stop after the short proof.
    if (ReadBitsLeft(reply) > 0) {
        for (int i = 8; i < 32; ++i) out->challenge[i] = reply.GetUInt8(enctbl::NONE);
        out->saltCut = !ReadText(reply, out->salt, sizeof(out->salt));
    }
}

bool CheckBcryptSalt(const char* salt, char* why, size_t whySize) {
    auto fail = [&](const char* text) {
        if (why && whySize) snprintf(why, whySize, "%s", text);
        return false;
    };
    if (!salt) return fail("no salt");
    // Looking one character past the limit is enough to tell a longer text from one of exactly 29.
    const size_t n = strnlen(salt, kSaltLength + 1);
    if (n != static_cast<size_t>(kSaltLength)) return fail("the salt is not 29 characters long");
    if (salt[0] != '$' || salt[1] != '2' || (salt[2] != 'a' && salt[2] != 'b' && salt[2] != 'y') || salt[3] != '$')
        return fail("the salt does not begin with $2a$, $2b$ or $2y$");
    if (salt[4] < '0' || salt[4] > '9' || salt[5] < '0' || salt[5] > '9' || salt[6] != '$')
        return fail("the salt has no two-digit cost");
    const int cost = (salt[4] - '0') * 10 + (salt[5] - '0');
    if (cost < 4 || cost > kMaxBcryptCost) return fail("the salt's cost is outside 04 to 16");
    for (int i = 7; i < kSaltLength; ++i) {
        const char c = salt[i];
        const bool ok = c == '.' || c == '/' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        if (!ok) return fail("the salt holds a character outside ./A-Za-z0-9");
    }
    return true;
}

bool BcryptHash(const char* password, const char* salt, char out[61]) {
    // The structure is tens of kilobytes large, so it lives on the heap; the library wants it
    // zeroed before its first use.
    auto data = std::make_unique<crypt_data>();
    memset(data.get(), 0, sizeof(crypt_data));
    const char* result = crypt_rn(password, salt, data.get(), static_cast<int>(sizeof(crypt_data)));
    // A refusal is a null answer or a text starting with "*" ("*0", "*1").
    if (!result || result[0] != '$' || strnlen(result, 61) != 60) return false;
    memcpy(out, result, 61);
    return true;
}

bool ComputeLoginProof(const char* password, const uint8_t challenge[32], const char* salt, LoginProof* out,
                       char* error, size_t errorSize) {
    *out = LoginProof{};
    unsigned char key[kPasswordLength] = {};
    if (password) memcpy(key, password, strnlen(password, kPasswordLength));

    // The short proof chains two ciphers: a zero block encrypted under the zero-padded password
    // becomes the key that encrypts the first 8 challenge bytes.
    BlowfishContext first;
    BlowfishInit(&first, key);
    unsigned char block[8] = {};
    BlowfishEncrypt(&first, block, 8);
    BlowfishContext second;
    BlowfishInit(&second, block);
    memcpy(out->shortProof, challenge, 8);
    BlowfishEncrypt(&second, out->shortProof, 8);

    if (!salt || !salt[0]) return true;
    char why[96];
    if (!CheckBcryptSalt(salt, why, sizeof(why))) {
        if (error && errorSize) snprintf(error, errorSize, "Login failed: the server sent a bad salt (%s).", why);
        return false;
    }
    // Cut at the same 64 characters as the key above, so both proofs rest on the same text. Bcrypt
    // itself reads up to 72 bytes.
    char pw[kPasswordLength + 1];
    CopyLimited(pw, password, kPasswordLength);
    char hash[61];
    if (!BcryptHash(pw, salt, hash)) {
        if (error && errorSize)
            snprintf(error, errorSize, "Login failed: the password hash was refused for the server's salt.");
        return false;
    }
    // The last 31 characters are the hash proper.
    const char* tail = hash + 60 - 31;
    unsigned char d1[32];
    Sha256Digest(tail, 31, d1);
    unsigned char both[64];
    memcpy(both, d1, 32);
    memcpy(both + 32, challenge, 32);
    unsigned char d2[32];
    Sha256Digest(both, 64, d2);
    // With d1 = SHA-256(tail) and d2 = SHA-256(d1, challenge), the proof is tail XOR d2. Whoever
    // holds d1 can compute d2, undo the XOR and check that the tail hashes to d1, without having
    // stored the tail. The tail has 31 characters, so the last byte is d2's alone.
    for (int i = 0; i < 32; ++i) out->longProof[i] = static_cast<uint8_t>((i < 31 ? tail[i] : 0) ^ d2[i]);
    return true;
}

// All 40 proof bytes are written even when the long proof is zeros, so the layout does not depend
// on the salt.
void PutLoginInfo(EncodeBuffer& body, const char* loginName, const LoginProof& proof) {
    body.PutString(loginName ? loginName : "", enctbl::ASCII);
    for (uint8_t b : proof.shortProof) body.PutUInt8(b, enctbl::NONE);
    for (uint8_t b : proof.longProof) body.PutUInt8(b, enctbl::NONE);
}

void ReadLoginResult(EncodeBuffer& reply, LoginResult* out) {
    *out = LoginResult{};
    reply.BeginRead();
    out->accepted = reply.GetBool();
    ReadText(reply, out->text, sizeof(out->text));
    if (ReadBitsLeft(reply) > 0) {
        out->hasValues = true;
        out->a = reply.GetInt32(enctbl::NONE);
        out->b = reply.GetInt32(enctbl::NONE);
        if (ReadBitsLeft(reply) > 0) ReadText(reply, out->text2, sizeof(out->text2));
    }
}

}  // namespace whxm
