// Repairs that serve EXE and COM hosts: the EXE path puts back header words
// the virus saved, the COM path the host's first bytes.
#include "scan/repair/repair_routines.h"
#include "scan/repair/repair_steps.h"

namespace rs {

using namespace repair;

namespace {

// SS, IP and CS; these viruses leave SP as it was.
void restore_without_sp(int32_t ss_at, int32_t ip_at, int32_t cs_at) {
  image_set_word(EXE_SS, W(ss_at));
  restore_entry(ip_at, cs_at);
}

}  // namespace

// A COM host loses its last V bytes. Of an EXE, V bytes go at the base, and what follows them
// stays in the file.
uint16_t R6() {
  return repair_run([] {
    if (is_com()) {
      restore_start3(b());
      cut_end(V());
    } else {
      restore_entry(b(), b() + 2);
      cut(b(), V());
    }
  });
}

uint16_t R11() {
  return repair_run([] {
    if (is_com()) {
      copy_bytes(0, b() - 0xa7, 6);
    } else {
      // 0x19 bytes reach offset 0x18, so the page fields come back along with SS, SP, IP and CS.
      copy_bytes(0, b() - 0xa7, 0x19);
    }
    cut_end(V());
  });
}

uint16_t R22() {
  return repair_run([] {
    if (is_com()) {
      // Word steps one byte apart: 0x20 of them write offsets 0 to 0x20, 33 bytes in all.
      copy_words(0, b() + 0xa, 0x20, 1);
      cut_end(V());
    } else {
      restore_entry(b() + 0x1e, b() + 0x20);
      cut(b(), V());
    }
  });
}

uint16_t R25() {
  return repair_run([] {
    if (is_com()) {
      cut_end(5);
      cut(0, V());
    } else {
      restore_exe_registers(b() + 0x26, b() + 0x24, b() + 0x28, b() + 0x2a);
      cut_end(V());
    }
  });
}

uint16_t R26() {
  return repair_run([] {
    if (is_com()) {
      // The end is cut first because this offset and the base count from the uncut front. A word
      // of 0x300 truncates at 0xa10; with V = 0x710 then taken off the front, 0x300 bytes remain.
      truncate_at(int32_t{W(b() + 0x11)} + 0x710);
      cut(0, V());
    } else {
      restore_exe_registers(b() + 0x45, b() + 0x43, b() + 0x47, b() + 0x49);
      truncate_at(b());
      // Must follow the truncation, as the fields are worked out from the new size: 0x1234 bytes
      // give 0x34 in the last page and 10 pages.
      set_length_fields();
    }
  });
}

uint16_t R28() {
  return repair_run([] {
    if (is_com()) {
      restore_start3(b() + 0x705);
    } else {
      restore_exe_registers(b() + 0x703, b() + 0x701, b() + 0x6fd, b() + 0x6ff);
    }
    truncate_at(b());
  });
}

// The virus starts the distance kept in its word 3 before the base.
uint16_t R37() {
  return repair_run([] {
    // A base of 0x520 and a distance of 0x20 give 0x500. A distance greater than the base makes
    // this negative, and the steps below then fail the repair.
    const int32_t vs = b() - W(b() + 3);
    if (is_com()) {
      copy_bytes(0, vs + 0xa, 0x14);
    } else {
      restore_entry(vs + 0x1e, vs + 0x20);
    }
    truncate_at(vs);
  });
}

uint16_t R38() {
  return repair_run([] {
    if (is_com()) {
      restore_start3(b() + 0x7bd);
    } else {
      restore_exe_registers(b() + 0x7bb, b() + 0x7b9, b() + 0x7b5, b() + 0x7b7);
    }
    truncate_at(b());
  });
}

uint16_t R41() {
  return repair_run([] {
    if (is_com()) {
      restore_start3(b() + 0x288);
    } else {
      restore_exe_registers(b() + 0x286, b() + 0x284, b() + 0x280, b() + 0x282);
    }
    // The saved words and bytes lie past the base, so the truncation has to come last.
    truncate_at(b());
  });
}

uint16_t R45() {
  return repair_run([] {
    restore_without_sp(b() + 0x73c, b() + 0x738, b() + 0x73a);
    truncate_at(b() - 3);
  });
}

uint16_t R46() {
  return repair_run([] {
    restore_without_sp(b() + 0x5eb, b() + 0x5e7, b() + 0x5e9);
    truncate_at(b() - 3);
  });
}

uint16_t R47() {
  return repair_run([] {
    if (is_com()) {
      image_set_word(0, W(b() + 0xc));
      image_set_word(2, W(b() + 0xe));
    } else {
      restore_without_sp(b() + 8, b() + 4, b() + 6);
    }
    truncate_at(b());
  });
}

}  // namespace rs
