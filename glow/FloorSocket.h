#pragma once

#include <QString>

#include <optional>

namespace glow {

// The floor server's socket: one request, one reply, a fresh connection each
// time.
namespace FloorSocket {

inline constexpr char kStatusRequest[] = "{\"op\":\"status\"}";
inline constexpr char kBargeRequest[] = "{\"op\":\"barge\"}";
inline constexpr int kStatusTimeoutMs = 350;
inline constexpr int kBargeTimeoutMs = 300;
// A Unix socket address holds 108 bytes; the path must leave room for its NUL
// on every platform, so paths longer than this are refused.
inline constexpr int kLongestPath = 103;
inline constexpr int kChunkBytes = 65536;
// A reply is one short JSON line. A server that streams without ever ending
// the line is cut off here, and its bytes count as no reply.
inline constexpr qsizetype kReplyCapBytes = 1 << 20;
// Each receive waits at most the time-out; a server trickling bytes forever
// is cut off after this many time-outs in all.
inline constexpr int kDeadlineTimeouts = 3;

} // namespace FloorSocket

// Sends the request plus a newline and collects the reply until a chunk holds
// a newline (bytes after it in that chunk stay in the reply), the peer closes,
// it falls silent for timeoutMs, or the caps above are reached. No reply when
// the path is empty or too long, the connection fails, or nothing came back.
// Invalid UTF-8 becomes U+FFFD.
std::optional<QString> floorRequest(const QString& socketPath, const QString& request, int timeoutMs);

} // namespace glow
