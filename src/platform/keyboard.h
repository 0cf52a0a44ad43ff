#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

namespace rs {

// BIOS key words: scan code in the high byte, character in the low byte.
inline constexpr uint16_t KEY_ENTER = 0x1C0D;
inline constexpr uint16_t KEY_ESC = 0x011B;
inline constexpr uint16_t KEY_BACKSPACE = 0x0E08;
inline constexpr uint16_t KEY_TAB = 0x0F09;
inline constexpr uint16_t KEY_UP = 0x4800;
inline constexpr uint16_t KEY_DOWN = 0x5000;
inline constexpr uint16_t KEY_LEFT = 0x4B00;
inline constexpr uint16_t KEY_RIGHT = 0x4D00;
inline constexpr uint16_t KEY_F1 = 0x3B00;  // F1 to F10 are 3Bh to 44h
inline constexpr uint16_t KEY_CTRL_C = 0x2E03;
inline constexpr uint16_t KEY_CTRL_Z = 0x2C1A;  // a terminal's suspend key, which the host keeps
inline constexpr uint16_t KEY_PAGE_UP = 0x4900;
inline constexpr uint16_t KEY_PAGE_DOWN = 0x5100;
inline constexpr uint16_t KEY_HOME = 0x4700;
inline constexpr uint16_t KEY_END = 0x4F00;

// Where typed keys come from: the terminal, or a script.
class KeySource {
 public:
  virtual ~KeySource() = default;
  // Blocks until a key is there and takes it; 0 when the wait ended without
  // one because the run is to stop (Keyboard::stop_status).
  virtual uint16_t wait_key() = 0;
  // The key typed ahead, left in place; 0 when none waits.
  virtual uint16_t peek_key() = 0;
  // What the program asks with the keys it waits for from now on, in words
  // for the user of a key script; empty when it says nothing.
  virtual void asking(std::string_view question) { static_cast<void>(question); }
  // The program looked whether a key was typed, as long work does between
  // its steps (the walk, at every folder and file): it is not stuck at a
  // prompt.
  virtual void polled() {}
};

// The keyboard as the program reaches it: DOS's key read without echo
// (INT 21h AH=08h) and the BIOS peek and read (INT 16h AH=01h, 00h).
class Keyboard {
 public:
  explicit Keyboard(KeySource& source) : source_(&source) {}

  // One character; an extended key gives 0 now and its scan code at the next
  // call. Ctrl-C runs DOS's Ctrl-C action (on_ctrl_c), which ends the program
  // with CTRL_C_STATUS.
  uint8_t read_key();
  // INT 16h AH=01h: the waiting key word, or 0 when none waits.
  uint16_t peek();
  // INT 16h AH=00h: takes a key word, waiting for one.
  uint16_t take();

  void set_source(KeySource& source) {
    source_ = &source;
    source_->asking(question_);
  }

  // What the program asks while it waits for keys (see KeySource::asking).
  const std::string& question() const { return question_; }
  void set_question(std::string question) {
    question_ = std::move(question);
    source_->asking(question_);
  }

  // Called before every read that has to wait for a key (none typed ahead):
  // the screen is what the user sees.
  std::function<void()> on_wait;
  // Called at every peek: long work is running, a redraw may be due.
  std::function<void()> on_poll;
  // Called where a person at a terminal is given time to read the screen
  // and a scripted run goes on without a wait (the scan window with its
  // results at the end of a turn).
  std::function<void()> on_held;
  // DOS's Ctrl-C handling, before the program ends.
  std::function<void()> on_ctrl_c;
  // Asked at every look at the keyboard: nonzero when the host has been told
  // to end the run (a signal came). The program then ends as at a Ctrl-C,
  // with that status.
  std::function<int()> stop_status;
  // A person types at a terminal, without a script of keys: the program may
  // wait for a key where a scripted run does not expect a wait.
  bool interactive = false;

 private:
  uint16_t wait();
  void exit_if_stopped();

  KeySource* source_;
  std::string question_;
  uint8_t pending_scan_ = 0;
  bool scan_pending_ = false;
};

// Names what the program asks while it stands; the question before comes
// back when it goes.
class KeyQuestion {
 public:
  KeyQuestion(Keyboard& keyboard, std::string question)
      : keyboard_(keyboard), before_(keyboard.question()) {
    keyboard_.set_question(std::move(question));
  }
  ~KeyQuestion() { keyboard_.set_question(std::move(before_)); }
  KeyQuestion(const KeyQuestion&) = delete;
  KeyQuestion& operator=(const KeyQuestion&) = delete;

 private:
  Keyboard& keyboard_;
  std::string before_;
};

}  // namespace rs
