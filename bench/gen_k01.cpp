// gen_k01 N out.K01 [--seed S] [--ban B]: writes a valid K01 file of N investor lines.
#include "Exceptions.h"
#include "GenK01.h"

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char **argv)
{
    // Options come as flag and value after the program name, N and the path, so a valid argc is
    // odd: 3, 5 or 7. An argc of 4 means a flag without its value.
    if (argc < 3 || argc % 2 == 0) {
        std::fprintf(stderr, "usage: %s N out.K01 [--seed S] [--ban BUSINESSNO]\n", argv[0]);
        return 2;
    }
    TGenK01Options options;
    char *end = nullptr;
    options.InvestorLines = std::strtoll(argv[1], &end, 10);
    // strtoll stops at the first character it cannot use; for 12x end points to the x and the
    // argument is refused.
    if (*end != '\0') {
        std::fprintf(stderr, "N must be a whole number\n");
        return 2;
    }
    for (int i = 3; i + 1 < argc; i += 2) {
        const std::string flag = argv[i];
        if (flag == "--seed") {
            options.Seed = std::strtoull(argv[i + 1], &end, 10);
        } else if (flag == "--ban") {
            options.Ban = QString::fromLocal8Bit(argv[i + 1]);
        } else {
            std::fprintf(stderr, "unknown option %s\n", argv[i]);
            return 2;
        }
    }
    try {
        // The range of N and the business number are checked in here and reported by exception.
        const QString ban = GenerateK01File(QString::fromLocal8Bit(argv[2]), options);
        std::printf("%s\n", ban.toUtf8().constData());
    } catch (const Exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
