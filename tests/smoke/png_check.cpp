// Says whether a screenshot shows something: exits 0 when the PNG has real variety in it,
// 1 when it is blank (one flat colour, or nearly), 2 when it cannot be read.
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>

#include <cstdio>
#include <set>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: png_check FILE.png\n");
        return 2;
    }
    int w = 0, h = 0, n = 0;
    unsigned char* px = stbi_load(argv[1], &w, &h, &n, 3);
    if (!px) {
        std::fprintf(stderr, "png_check: cannot read %s\n", argv[1]);
        return 2;
    }
    // Count distinct colours on a coarse grid; a drawn scene has dozens, a blank one a few.
    std::set<int> colours;
    for (int y = 0; y < h; y += 8)
        for (int x = 0; x < w; x += 8) {
            const unsigned char* p = px + (static_cast<long>(y) * w + x) * 3;
            colours.insert((p[0] >> 3) << 10 | (p[1] >> 3) << 5 | (p[2] >> 3));
        }
    stbi_image_free(px);
    std::printf("%s: %dx%d, %zu colours\n", argv[1], w, h, colours.size());
    return colours.size() >= 16 ? 0 : 1;
}
