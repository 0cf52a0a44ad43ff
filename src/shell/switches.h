/*
 * Declares the switch parser, which also starts the walk, and its presets.
 */
#pragma once

#include "common/options.h"

namespace rs {

void parse_switches(int count, CommandWords& words);
void reset_switches();
void raise_defaults();

}  // namespace rs
