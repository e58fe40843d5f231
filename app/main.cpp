/*
 * Runs the game unless option parsing returns an exit status, even 0.
 */
#include "app/game.h"
#include "app/options.h"

int main(int argc, char** argv) {
    app::Options options;
    if (auto status = app::parseOptions(argc, argv, options)) return *status;
    return app::run(options);
}
