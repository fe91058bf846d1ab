// The login's messages and the password proof: the choice of server by a login-name prefix,
// the protocol-version request, the version reply with the challenge and the salt, the proof
// (a short one from the archive cipher, a long one from bcrypt and SHA-256), the login
// information and the login result.
#pragma once

#include <cstddef>
#include <cstdint>

#include "zr/encode/encodebuffer.h"

namespace whxm {

constexpr int kServerLength = 64;
constexpr int kLoginNameLength = 32;
constexpr int kPasswordLength = 64;
constexpr int kSaltLength = 29;  // "$2a$NN$" and 22 salt characters
constexpr int kLoginTextLength = 127;
constexpr uint8_t kLoginMessageKind = 20;

struct ServerRow {
    const char* prefix;
    const char* host;
};
constexpr int kServerRows = 8;
extern const ServerRow kServerTable[kServerRows];

// The server choice: a login name holding ":" whose beginning matches a row's prefix selects
// that row's host and keeps the text after the first ":" as login name. The results are
// copied with their limits (64 and 32 characters) and always terminated.
void ChooseServer(const char* server, const char* loginName, char serverOut[kServerLength + 1],
                  char loginOut[kLoginNameLength + 1]);

// The body of the version request.
void PutVersionRequest(EncodeBuffer& body, uint8_t flag, uint8_t oemId, const char* loginName,
                       const char* versionText);

struct VersionReply {
    bool current = false;      // false: the installation is too old
    uint8_t challenge[32] = {};
    char salt[kSaltLength + 1] = {};  // empty without a salt
    bool saltCut = false;       // the salt text was longer than 29 characters
};
// Reads a version reply from the buffer's first bit.
void ReadVersionReply(EncodeBuffer& reply, VersionReply* out);

// The largest bcrypt cost the client accepts from a server: each step doubles the work, and 16
// is already seconds of it; a larger one would keep the login (and an inline proof, the game
// thread) busy for minutes or days.
constexpr int kMaxBcryptCost = 16;

// Whether the salt text is a bcrypt setting: "$2a$", "$2b$" or "$2y$", a two-digit cost of 04 to
// kMaxBcryptCost, "$" and 22 characters of "./A-Za-z0-9". On failure why (when given) says what
// is wrong.
bool CheckBcryptSalt(const char* salt, char* why, size_t whySize);

struct LoginProof {
    uint8_t shortProof[8] = {};
    uint8_t longProof[32] = {};
};
// The proof of the password for the challenge. An empty salt gives a long proof of zeros.
// False (with a message in error) when the salt is not a bcrypt setting or the crypt library
// refuses it.
bool ComputeLoginProof(const char* password, const uint8_t challenge[32], const char* salt, LoginProof* out,
                       char* error, size_t errorSize);

// The 60-character bcrypt text of the password with a salt setting; false when the library
// refuses (or answers anything but a 60-character text).
bool BcryptHash(const char* password, const char* salt, char out[61]);

// The body of the login information.
void PutLoginInfo(EncodeBuffer& body, const char* loginName, const LoginProof& proof);

struct LoginResult {
    bool accepted = false;
    char text[kLoginTextLength + 1] = {};
    bool hasValues = false;
    int32_t a = 0;
    int32_t b = 0;
    char text2[kLoginTextLength + 1] = {};
};
// Reads a login result from the buffer's first bit.
void ReadLoginResult(EncodeBuffer& reply, LoginResult* out);

}  // namespace whxm
