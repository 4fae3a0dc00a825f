# Thin: the build itself is in CMakeLists.txt and CMakePresets.json. Each target first installs what it needs.

SOAK_SECONDS ?= 600
FUZZ_SECONDS ?= 600
BENCH_ROUNDS ?= 5

install-for = scripts/install-dependencies.sh $(1)
compile = cmake --preset $(1) --log-level=WARNING && cmake --build --preset $(1)
sources = git ls-files --cached --others --exclude-standard $(1)

.PHONY: build test demo bench soak fuzz asan tsan lint format clean
.NOTPARALLEL:

build:
	$(call install-for,build)
	$(call compile,library)

test:
	$(call install-for,test)
	$(call compile,release)
	ctest --preset release

demo:
	$(call install-for,test)
	$(call compile,release) --target Player TestServer
	scripts/demo.sh

bench:
	$(call install-for,test)
	$(call compile,release) --target Benchmark
	build/benchmarks/Benchmark $(BENCH_ROUNDS)

asan tsan:
	$(call install-for,check)
	$(call compile,$@)
	ctest --preset $@

soak:
	$(call install-for,check)
	$(call compile,asan) --target Soak
	$(call compile,tsan) --target Soak
	build/asan/tests/Soak $(SOAK_SECONDS) & asan=$$!; build/tsan/tests/Soak $(SOAK_SECONDS); tsan=$$?; \
	    wait $$asan && exit $$tsan

fuzz:
	$(call install-for,check)
	$(call compile,asan) --target fuzz/all
	scripts/fuzz.sh $(FUZZ_SECONDS)

lint:
	$(call install-for,check)
	$(call sources,'*.cpp' '*.h' '*.c') | xargs clang-format-19 --dry-run --Werror
	cmake --preset asan --log-level=WARNING
	$(call sources,'*.cpp') | xargs -n 1 -P $$(nproc) \
	    clang-tidy-19 --quiet --extra-arg=-fno-caret-diagnostics -p build/asan

format:
	$(call install-for,check)
	$(call sources,'*.cpp' '*.h' '*.c') | xargs clang-format-19 -i

clean:
	rm -rf build
