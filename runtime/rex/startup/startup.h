// The title's start-up and exit lists: the ordered initialisers that build the title's globals
// before its main runs, the exit list that tears them down in reverse, and the runtime routines that
// construct and destroy arrays of objects.
//
// Initialisers, exit functions, constructors and destructors are title functions named by guest
// address and called through the function table.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "rex/title_function.h"

namespace rex::startup {

// The groups of initialisers in the order they run. Inside a group, initialisers run in the order
// their owners added them.
enum class InitGroup : uint8_t {
  kBoardStaticList,    // the Board's static list
  kLevelIntro,         // level-intro timeline constants and the intro step table
  kEffectTables,       // the effect-cel table and the four shared maps
  kMenuTables,         // the house-menu entry table and the almanac colour table
  kAppStatics,         // application strings, dialog list, mail entry, save tag, glyph buffer, ...
  kPlatformLibraries,  // the console system libraries' own globals
  kSoundStatics,       // the sound middleware's statics
  kFramework,          // the framework's globals
  kBigIntPrimes,       // the small-prime table of big integers
  kLanguageRuntime,    // the language runtime library's own globals (locks, locale, exceptions)
};

// Adds an initialiser (a title function without arguments) at the end of its group.
void AddInitialiser(InitGroup group, uint32_t function, std::string name = {});
template <typename Function>
  requires requires(const Function& f) { f.address(); f.name(); }
void AddInitialiser(InitGroup group, const Function& function) {
  AddInitialiser(group, function.address(), function.name());
}

struct Initialiser {
  InitGroup group;
  uint32_t function;
  std::string name;
};
// The initialisers in the order they run.
std::vector<Initialiser> Initialisers();

// Runs every initialiser in order. A failure (an exception) ends start-up: it passes to the caller
// and the later initialisers do not run.
void RunInitialisers();

// Exit functions registered so far (the list cannot grow past this).
inline constexpr size_t kExitListCapacity = 4096;

// Registers an exit function (a title function without arguments): 0 when registered, -1 when the
// list cannot grow.
TITLE_FUNCTION_AUTO(int32_t, AtExit, (uint32_t function));

// Runs the exit list, last registered first. Exit functions that register further ones while it runs
// have those run too. Each entry runs once: it leaves the list before it is called.
void RunExitList();
size_t ExitListSize();

// Calls constructor(element) on count elements of element_size bytes from first on. When a
// constructor throws, the elements already built are destroyed in reverse order with destructor and
// the exception passes on.
TITLE_FUNCTION_AUTO(void, VectorConstructIterator,
                    (uint32_t first, uint32_t element_size, int32_t count, uint32_t constructor, uint32_t destructor));
// Calls destructor(element) on count elements, from the last to the first.
TITLE_FUNCTION_AUTO(void, VectorDestructIterator,
                    (uint32_t first, uint32_t element_size, int32_t count, uint32_t destructor));

// Builds a table of objects for an initialiser: every element in index order (a failure destroys the
// elements already built, last first, registers nothing and passes on), then registers exit_function,
// the title function that destroys the whole table with VectorDestructIterator.
void ConstructTable(uint32_t first, uint32_t element_size, int32_t count, uint32_t constructor, uint32_t destructor,
                    uint32_t exit_function);

// Sets up a global held by pointer: allocates size bytes with OperatorNew and runs constructor(block)
// on them; when the constructor throws, the block is released with OperatorDelete and the exception
// passes on. Returns the block.
uint32_t ConstructOnHeap(uint32_t size, uint32_t constructor);

// Back to the program's own initialisers (those registered before the first reset, by the title's
// components at program start) and an empty exit list (tests).
void ResetStartupLists();

}  // namespace rex::startup
