/* Benchmark peer, built and run by hand from run-workbook-peers.sh (never part of the
 * project's build): reads every cell of the first sheet of a workbook with FreeXL and
 * prints the median time of five runs in milliseconds. */
#include <freexl.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

static double now_ms(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

static int compare(const void* a, const void* b) {
    const double x = *(const double*)a, y = *(const double*)b;
    return x < y ? -1 : x > y;
}

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: freexl_peer FILE.xls\n");
        return 2;
    }
    double times[5];
    double sum = 0;
    unsigned rows = 0;
    unsigned short cols = 0;
    for (int run = 0; run < 5; ++run) {
        const double start = now_ms();
        const void* handle;
        if (freexl_open(argv[1], &handle) != FREEXL_OK) return 1;
        freexl_select_active_worksheet(handle, 0);
        freexl_worksheet_dimensions(handle, &rows, &cols);
        for (unsigned r = 0; r < rows; ++r) {
            for (unsigned short c = 0; c < cols; ++c) {
                FreeXL_CellValue cell;
                if (freexl_get_cell_value(handle, r, c, &cell) != FREEXL_OK) continue;
                if (cell.type == FREEXL_CELL_INT) sum += cell.value.int_value;
                if (cell.type == FREEXL_CELL_DOUBLE) sum += cell.value.double_value;
            }
        }
        freexl_close(handle);
        times[run] = now_ms() - start;
    }
    qsort(times, 5, sizeof times[0], compare);
    printf("FreeXL: %u rows x %u columns, median %.1f ms (checksum %.3f)\n", rows, cols, times[2],
           sum / 5);
    return 0;
}
