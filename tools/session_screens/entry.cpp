// The program entry; the pictures are made in session_screens.cpp (App has a namespace of this function's name).
namespace session_screens {
int run(int argc, char** argv);
}

int main(int argc, char** argv) { return session_screens::run(argc, argv); }
