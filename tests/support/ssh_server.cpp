#include "support/ssh_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "support/disk_images.h"

namespace rs::test {

namespace {

constexpr const char* SSHD = "/usr/sbin/sshd";  // sshd must be started by its full path
constexpr auto LONGEST_START = std::chrono::seconds(30);
constexpr auto START_POLL = std::chrono::milliseconds(20);
constexpr int PORT_TRIES = 5;

// A port no program listens on now: the kernel's choice for port 0.
int free_port() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return 0;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  int port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    port = ntohs(address.sin_port);
  }
  ::close(fd);
  return port;
}

bool accepts(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return connected;
}

std::string first_line(const std::string& path) {
  std::ifstream file(path);
  std::string line;
  std::getline(file, line);
  return line;
}

}  // namespace

std::string current_user() {
  const passwd* entry = getpwuid(getuid());
  return entry ? entry->pw_name : "";
}

// The folder lies under /tmp with a short name; the server is told not to
// mind its modes (StrictModes), as a temporary folder's are not a home's.
SshServer::SshServer(const std::string& session_folder, const std::string& path_first)
    : session_folder_(session_folder), path_first_(path_first) {
  char pattern[] = "/tmp/sshd-test-XXXXXX";
  if (!mkdtemp(pattern)) return;
  folder_ = pattern;
  run_tool("ssh-keygen -q -t ed25519 -N '' -f " + folder_ + "/host_key");
  run_tool("ssh-keygen -q -t ed25519 -N '' -f " + folder_ + "/user_key");
  std::filesystem::copy_file(folder_ + "/user_key.pub", folder_ + "/authorized_keys");
  // As root, sshd wants the folder its unprivileged part runs in, which the
  // Debian package's service would make.
  if (geteuid() == 0) std::filesystem::create_directories("/run/sshd");
  for (int attempt = 0; attempt < PORT_TRIES && !ready_; ++attempt) ready_ = start();
}

bool SshServer::start() {
  port_ = free_port();
  if (port_ == 0) return false;
  std::ofstream(folder_ + "/sshd_config", std::ios::trunc)
      << "Port " << port_ << "\n"
      << "ListenAddress 127.0.0.1\n"
      << "HostKey " << folder_ << "/host_key\n"
      << "PidFile none\n"
      << "UsePAM no\n"
      << "PasswordAuthentication no\n"
      << "KbdInteractiveAuthentication no\n"
      << "PubkeyAuthentication yes\n"
      << "AuthorizedKeysFile " << folder_ << "/authorized_keys\n"
      << "AllowUsers " << current_user() << "\n"
      << "PermitRootLogin prohibit-password\n"
      << "StrictModes no\n"
      << "LogLevel ERROR\n"
      << "ForceCommand cd '" << session_folder_ << "' && PATH='" << path_first_
      << "':$PATH && eval \"$SSH_ORIGINAL_COMMAND\"\n";
  std::ofstream(folder_ + "/known_hosts", std::ios::trunc)
      << "[127.0.0.1]:" << port_ << " " << first_line(folder_ + "/host_key.pub") << "\n";
  std::ofstream(folder_ + "/ssh_config", std::ios::trunc)
      << "Host *\n"
      << "  HostName 127.0.0.1\n"
      << "  Port " << port_ << "\n"
      << "  IdentityFile " << folder_ << "/user_key\n"
      << "  IdentitiesOnly yes\n"
      << "  UserKnownHostsFile " << folder_ << "/known_hosts\n"
      << "  GlobalKnownHostsFile /dev/null\n"
      << "  StrictHostKeyChecking yes\n"
      << "  BatchMode yes\n"
      << "  LogLevel ERROR\n";
  const std::string config = folder_ + "/sshd_config";
  const std::string log = folder_ + "/sshd.log";
  pid_ = fork();
  if (pid_ == 0) {
    const int nothing = open("/dev/null", O_RDONLY);
    const int lines = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    dup2(nothing, STDIN_FILENO);
    dup2(lines, STDOUT_FILENO);
    dup2(lines, STDERR_FILENO);
    execl(SSHD, SSHD, "-f", config.c_str(), "-D", "-e", static_cast<char*>(nullptr));
    _exit(127);
  }
  if (pid_ < 0) return false;
  const auto give_up = std::chrono::steady_clock::now() + LONGEST_START;
  while (std::chrono::steady_clock::now() < give_up) {
    if (accepts(port_)) return true;
    if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
      pid_ = -1;
      return false;  // the port was taken after all, or the server would not start
    }
    std::this_thread::sleep_for(START_POLL);
  }
  return false;
}

SshServer::~SshServer() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  if (!folder_.empty()) {
    std::error_code error;
    std::filesystem::remove_all(folder_, error);
  }
}

std::string SshServer::failure() const {
  std::ifstream file(folder_ + "/sshd.log");
  return "sshd on port " + std::to_string(port_) + ": " +
         std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

std::string SshServer::ssh_command() const { return "ssh -F " + folder_ + "/ssh_config"; }

}  // namespace rs::test
