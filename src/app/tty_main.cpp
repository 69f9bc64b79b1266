// dravix-tty: the diffractometer control program on a terminal.
#include "shell/main_program.h"

int main() {
    return shell::DRAVIX();
}
