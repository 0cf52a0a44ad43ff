// A file of the scan that calls the shell, past the wall: the headers of the
// shell are out of the scan's sight, so the call is declared by hand. The
// test of the walls adds it to a copy of the scan's library and expects the
// check to refuse that copy.
namespace rs {
[[noreturn]] void program_exit_routine();
}

void scan_calls_the_shell() { rs::program_exit_routine(); }
