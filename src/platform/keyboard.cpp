/*
 * Serves DOS and BIOS style key reads from a KeySource, where wait and peek look for a stop
 * request before they touch the source.
 */
#include "platform/keyboard.h"

#include "platform/dos_exit.h"

namespace rs {

void Keyboard::exit_if_stopped() {
  const int status = stop_status ? stop_status() : 0;
  if (status == 0) return;
  if (on_ctrl_c) on_ctrl_c();
  dos_exit(status);
}

uint16_t Keyboard::wait() {
  exit_if_stopped();
  if (on_wait && source_->peek_key() == 0) on_wait();
  const uint16_t key = source_->wait_key();
  // The source may have returned 0 because of a stop; ending here keeps that 0 from passing for an
  // extended key.
  exit_if_stopped();
  return key;
}

uint8_t Keyboard::read_key() {
  if (scan_pending_) {
    scan_pending_ = false;
    return pending_scan_;
  }
  const uint16_t key = wait();
  const auto character = static_cast<uint8_t>(key & 0xFF);
  if (character == 3) {
    if (on_ctrl_c) on_ctrl_c();
    dos_exit(CTRL_C_STATUS);
  }
  // KEY_UP, 4800h, gives 0 now and 48h at the next call.
  if (character == 0) {
    scan_pending_ = true;
    pending_scan_ = static_cast<uint8_t>(key >> 8);
  }
  return character;
}

uint16_t Keyboard::peek() {
  exit_if_stopped();
  if (on_poll) on_poll();
  source_->polled();
  return source_->peek_key();
}

uint16_t Keyboard::take() { return wait(); }

}  // namespace rs
