#include "host/engines/clamd_socket.h"

#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <string_view>

#include "host/unique_fd.h"

namespace rs {

namespace {

constexpr std::string_view ENGINE = "clamd";
constexpr size_t STREAM_CHUNK = 64 * 1024;
constexpr size_t LONGEST_REPLY = 4096;
constexpr std::string_view CLEAN_REPLY = "stream: OK";
constexpr std::string_view STREAM_PREFIX = "stream: ";
constexpr std::string_view FOUND_SUFFIX = " FOUND";
constexpr std::string_view ERROR_SUFFIX = " ERROR";
constexpr std::string_view SIZE_LIMIT = "size limit exceeded";

// How a talk with clamd ended.
enum class Talk { answered, unreachable, timed_out, broken };

struct Reply {
  Talk talk = Talk::answered;
  std::string text;  // the answer, or why there is none
};

class ClamdLine {
 public:
  ClamdLine(std::string path, int timeout_seconds) : path_(std::move(path)), timeout_(timeout_seconds) {}

  // Sends a command ("zPING", "zINSTREAM" with the bytes) and reads the answer.
  Reply ask(std::string_view command, const std::span<const uint8_t>* stream) const {
    Reply reply;
    UniqueFd fd = connect_to(reply);
    if (!fd) return reply;
    std::string words(command);
    words.push_back('\0');
    if (!send_all(fd.get(), words.data(), words.size(), reply)) return reply;
    // clamd may answer and close before all is sent (a stream over its
    // limit): its answer is read all the same.
    if (stream && !send_stream(fd.get(), *stream, reply) && reply.talk == Talk::timed_out) return reply;
    return read_reply(fd.get());
  }

 private:
  UniqueFd connect_to(Reply& reply) const {
    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd) return failed(reply, Talk::unreachable, std::strerror(errno));
    const timeval limit{timeout_, 0};
    ::setsockopt(fd.get(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    ::setsockopt(fd.get(), SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path_.data(), std::min(path_.size(), sizeof address.sun_path - 1));
    if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
      const bool slow = errno == EAGAIN || errno == EINPROGRESS;
      return failed(reply, slow ? Talk::timed_out : Talk::unreachable, std::strerror(errno));
    }
    return fd;
  }

  static UniqueFd failed(Reply& reply, Talk talk, std::string why) {
    reply.talk = talk;
    reply.text = std::move(why);
    return UniqueFd();
  }

  bool send_all(int fd, const void* data, size_t size, Reply& reply) const {
    const auto* bytes = static_cast<const uint8_t*>(data);
    while (size > 0) {
      const ssize_t sent = ::send(fd, bytes, size, MSG_NOSIGNAL);
      if (sent < 0 && errno == EINTR) continue;
      if (sent <= 0) {
        const bool slow = errno == EAGAIN || errno == EWOULDBLOCK;
        reply.talk = slow ? Talk::timed_out : Talk::broken;
        reply.text = std::strerror(errno);
        return false;
      }
      bytes += sent;
      size -= static_cast<size_t>(sent);
    }
    return true;
  }

  // INSTREAM: chunks, each after its length in four bytes, most significant
  // first; a length of 0 ends the stream.
  bool send_stream(int fd, std::span<const uint8_t> bytes, Reply& reply) const {
    for (size_t at = 0;; at += STREAM_CHUNK) {
      const size_t length = std::min(STREAM_CHUNK, bytes.size() - std::min(at, bytes.size()));
      const std::array<uint8_t, 4> header = {static_cast<uint8_t>(length >> 24), static_cast<uint8_t>(length >> 16),
                                             static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length)};
      if (!send_all(fd, header.data(), header.size(), reply)) return false;
      if (length == 0) return true;
      if (!send_all(fd, bytes.data() + at, length, reply)) return false;
    }
  }

  Reply read_reply(int fd) const {
    Reply reply;
    std::array<char, 512> buffer{};
    while (reply.text.size() < LONGEST_REPLY) {
      const ssize_t got = ::recv(fd, buffer.data(), buffer.size(), 0);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) {
        const bool slow = errno == EAGAIN || errno == EWOULDBLOCK;
        return {slow ? Talk::timed_out : Talk::broken, std::strerror(errno)};
      }
      if (got == 0) break;
      reply.text.append(buffer.data(), static_cast<size_t>(got));
      if (const size_t end = reply.text.find('\0'); end != std::string::npos) {
        reply.text.resize(end);
        return reply;
      }
    }
    if (reply.text.empty()) return {Talk::broken, "it closed the connection without an answer"};
    while (!reply.text.empty() && (reply.text.back() == '\n' || reply.text.back() == '\0')) reply.text.pop_back();
    return reply;
  }

  std::string path_;
  int timeout_;
};

std::string why_not(const Reply& reply, int timeout_seconds) {
  switch (reply.talk) {
    case Talk::answered: break;
    case Talk::unreachable: return "cannot reach clamd (" + reply.text + ")";
    case Talk::timed_out: return "no answer within " + std::to_string(timeout_seconds) + " s";
    case Talk::broken: return "the connection broke (" + reply.text + ")";
  }
  return reply.text;
}

class Clamd : public SignatureEngine {
 public:
  Clamd(std::string path, int timeout_seconds) : line_(std::move(path), timeout_seconds), timeout_(timeout_seconds) {}

  void scan(std::span<const uint8_t> bytes, const EngineSubject&, EngineAnswer& answer) override {
    if (stopped_answering_) {
      answer.misses.push_back({std::string(ENGINE), EngineMissReason::failed, "clamd stopped answering earlier in the run"});
      return;
    }
    const Reply reply = line_.ask("zINSTREAM", &bytes);
    if (reply.talk != Talk::answered) {
      stopped_answering_ = reply.talk == Talk::timed_out;
      answer.misses.push_back({std::string(ENGINE), EngineMissReason::failed, why_not(reply, timeout_)});
      return;
    }
    take_reply(reply.text, answer);
  }

 private:
  static void take_reply(std::string_view text, EngineAnswer& answer) {
    if (text == CLEAN_REPLY) return;
    if (text.starts_with(STREAM_PREFIX) && text.ends_with(FOUND_SUFFIX)) {
      text.remove_prefix(STREAM_PREFIX.size());
      text.remove_suffix(FOUND_SUFFIX.size());
      EngineMatch match;
      match.engine = ENGINE;
      match.name = text;
      answer.matches.push_back(std::move(match));
      return;
    }
    if (text.ends_with(ERROR_SUFFIX)) text.remove_suffix(ERROR_SUFFIX.size());
    if (text.starts_with(STREAM_PREFIX)) text.remove_prefix(STREAM_PREFIX.size());
    const bool over_limit = text.find(SIZE_LIMIT) != std::string_view::npos;
    answer.misses.push_back({std::string(ENGINE), over_limit ? EngineMissReason::over_limit : EngineMissReason::failed,
                             "clamd: " + std::string(text)});
  }

  ClamdLine line_;
  int timeout_;
  bool stopped_answering_ = false;
};

}  // namespace

std::unique_ptr<SignatureEngine> open_clamd(const std::string& socket_path, int timeout_seconds,
                                            std::string& version, std::string& error) {
  const std::string where = "--clamd " + socket_path + ": ";
  if (socket_path.size() >= sizeof(sockaddr_un{}.sun_path)) {
    error = where + "the socket's path is longer than a unix socket's can be";
    return nullptr;
  }
  const ClamdLine line(socket_path, timeout_seconds);
  const Reply pong = line.ask("zPING", nullptr);
  if (pong.talk != Talk::answered || pong.text != "PONG") {
    error = where + "clamd does not answer (" +
            (pong.talk == Talk::answered ? "it said \"" + pong.text + "\" to PING" : why_not(pong, timeout_seconds)) +
            ")";
    return nullptr;
  }
  const Reply said = line.ask("zVERSION", nullptr);
  version = said.talk == Talk::answered ? said.text : std::string();
  return std::make_unique<Clamd>(socket_path, timeout_seconds);
}

}  // namespace rs
