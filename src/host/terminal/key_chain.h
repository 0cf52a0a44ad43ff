#pragma once

#include "platform/key_script.h"

namespace rs {

// Scripted keys first; once the script is used up, keys from the terminal.
class KeyChain : public KeySource {
 public:
  KeyChain(ScriptKeys& script, KeySource& then) : script_(&script), then_(&then) {}

  uint16_t wait_key() override {
    return script_->exhausted() ? then_->wait_key() : script_->wait_key();
  }
  uint16_t peek_key() override {
    return script_->exhausted() ? then_->peek_key() : script_->peek_key();
  }
  void polled() override { script_->polled(); }

 private:
  ScriptKeys* script_;
  KeySource* then_;
};

}  // namespace rs
