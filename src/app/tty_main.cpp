// dravix-tty: the diffractometer control program on a terminal.
int main() {
    return 0;
}
