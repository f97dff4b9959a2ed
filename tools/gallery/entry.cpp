// The gallery's program entry; the pages live in gallery.cpp (App has a namespace of this function's name).
namespace gallery {
int run(int argc, char** argv);
}

int main(int argc, char** argv) { return gallery::run(argc, argv); }
