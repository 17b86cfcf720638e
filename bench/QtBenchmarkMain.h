#pragma once

#include <benchmark/benchmark.h>

#include <QCoreApplication>

// main() of a benchmark whose code needs a Qt application (event loop, timers, threads).
#define QT_BENCHMARK_MAIN()                  \
    int main(int argc, char** argv) {        \
        QCoreApplication app(argc, argv);    \
        benchmark::Initialize(&argc, argv);  \
        benchmark::RunSpecifiedBenchmarks(); \
        benchmark::Shutdown();               \
        return 0;                            \
    }
