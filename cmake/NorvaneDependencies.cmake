# Third-party packages, all from Debian (scripts/packages.txt).
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(GTest REQUIRED)
find_package(benchmark REQUIRED)
find_package(Boost 1.81.0 EXACT REQUIRED CONFIG COMPONENTS url)
find_package(OpenSSL REQUIRED)
find_package(nlohmann_json REQUIRED)
find_package(spdlog REQUIRED)
pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)
pkg_check_modules(TOMLPP REQUIRED IMPORTED_TARGET tomlplusplus)
# The terminal window's emulator.
pkg_check_modules(VTERM REQUIRED IMPORTED_TARGET vterm)

# The UI side is optional at configure time only so that a service-only machine can still build.
find_package(Qt6 COMPONENTS Core Gui Widgets Network Svg Test QUIET)
find_package(QCoro6 COMPONENTS Core QUIET)
