/* The plain loop: the obvious way to write this converter, kept as the
 * benchmark's reference for what a straightforward program costs.
 *
 *   fgets a line, strtok it at commas, sscanf "%f" latitude and longitude
 *   and "%d" the number, apply the RD polynomial with pow() for the powers,
 *   fprintf "%lf, %lf, %d \n".
 *
 * A line whose first two fields do not read as numbers is left out.
 * Deliberately naive: no tricks, no buffering of our own, compiled -O2.
 *
 * Usage: plain_loop INPUT OUTPUT
 */
#include <math.h>
#include <stdio.h>
#include <string.h>

int main(int argc, char** argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: %s INPUT OUTPUT\n", argv[0]);
        return 2;
    }
    FILE* in = fopen(argv[1], "r");
    if (in == NULL) {
        perror(argv[1]);
        return 1;
    }
    FILE* out = fopen(argv[2], "w");
    if (out == NULL) {
        perror(argv[2]);
        return 1;
    }

    char line[1024];
    while (fgets(line, sizeof line, in) != NULL) {
        char* latText = strtok(line, ",");
        char* lonText = strtok(NULL, ",");
        char* idText = strtok(NULL, ",");
        float lat, lon;
        int id = 0;
        if (latText == NULL || lonText == NULL) continue;
        if (sscanf(latText, "%f", &lat) != 1) continue;
        if (sscanf(lonText, "%f", &lon) != 1) continue;
        if (idText != NULL && sscanf(idText, "%d", &id) != 1) id = 0;

        double P = (lat - 52.1551744) * 0.36;
        double L = (lon - 5.38720621) * 0.36;

        double dX = 190094.945 * pow(P, 0) * pow(L, 1)
                  + -11832.228 * pow(P, 1) * pow(L, 1)
                  + -114.221 * pow(P, 2) * pow(L, 1)
                  + -32.391 * pow(P, 0) * pow(L, 3)
                  + -0.705 * pow(P, 1) * pow(L, 0)
                  + -2.340 * pow(P, 3) * pow(L, 1)
                  + -0.608 * pow(P, 1) * pow(L, 3)
                  + -0.008 * pow(P, 0) * pow(L, 2)
                  + 0.148 * pow(P, 2) * pow(L, 3);

        double dY = 309056.544 * pow(P, 1) * pow(L, 0)
                  + 3638.893 * pow(P, 0) * pow(L, 2)
                  + 73.077 * pow(P, 2) * pow(L, 0)
                  + -157.984 * pow(P, 1) * pow(L, 2)
                  + 59.788 * pow(P, 3) * pow(L, 0)
                  + 0.433 * pow(P, 0) * pow(L, 1)
                  + -6.439 * pow(P, 2) * pow(L, 2)
                  + -0.032 * pow(P, 1) * pow(L, 1)
                  + 0.092 * pow(P, 0) * pow(L, 4)
                  + -0.054 * pow(P, 1) * pow(L, 4);

        float x = (float)(155000.0 + dX);
        float y = (float)(463000.0 + dY);
        fprintf(out, "%lf, %lf, %d \n", x, y, id);
    }

    fclose(in);
    if (fclose(out) != 0) {
        perror(argv[2]);
        return 1;
    }
    return 0;
}
