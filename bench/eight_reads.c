/* The floor of a template compile as a whole process: reads the file named by its argument
   eight times with plain fgets, as the compiler's eight passes read it, and nothing else. */
#include <stdio.h>

int main(int argc, char** argv) {
    char line[1024];
    long lines = 0;
    if (argc != 2) {
        fputs("usage: eight_reads FILE\n", stderr);
        return 2;
    }
    for (int pass = 0; pass < 8; ++pass) {
        FILE* file = fopen(argv[1], "r");
        if (file == NULL) {
            perror(argv[1]);
            return 1;
        }
        while (fgets(line, sizeof line, file) != NULL) {
            ++lines;
        }
        fclose(file);
    }
    return lines > 0 ? 0 : 1;
}
