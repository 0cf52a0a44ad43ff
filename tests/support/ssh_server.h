#pragma once

#include <sys/types.h>

#include <string>

namespace rs::test {

// A real OpenSSH server that the test starts on 127.0.0.1, on a free port,
// with a host key and a user key made for it in a folder of its own (no
// PAM, no passwords: the user key alone lets in, and only the user the test
// runs as), stopped when it goes. It stands for other machines: every host
// name reaches it through ssh_command(), and every command it runs starts
// in `session_folder` with `path_first` in front of PATH, so that a test
// never writes into its user's real home.
class SshServer {
 public:
  SshServer(const std::string& session_folder, const std::string& path_first);
  ~SshServer();
  SshServer(const SshServer&) = delete;
  SshServer& operator=(const SshServer&) = delete;

  // Whether it takes connections; if not, why (sshd's own lines).
  bool ready() const { return ready_; }
  std::string failure() const;
  int port() const { return port_; }
  // The ssh command line that reaches the server as any host name, with
  // the key made for it and the server's own key as the one known: for
  // GNU parallel's --ssh (or PARALLEL_SSH) and rsync's -e.
  std::string ssh_command() const;

 private:
  bool start();

  std::string folder_;
  std::string session_folder_;
  std::string path_first_;
  int port_ = 0;
  pid_t pid_ = -1;
  bool ready_ = false;
};

// The name of the user the test runs as.
std::string current_user();

}  // namespace rs::test
