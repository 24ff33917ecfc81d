# Writes the module definition of a DLL from mingw-w64's import library for it, for dlltool to
# make a delay-import library of: every function that the import library imports.
#
#     cmake -DNM=<nm> -DIMPORT_LIBRARY=<libx.a> -DDLL=<x.dll> -DDEFINITION=<x.def> -P DelayImportDefinition.cmake

execute_process(COMMAND "${NM}" --defined-only --extern-only "${IMPORT_LIBRARY}"
    OUTPUT_VARIABLE symbols
    COMMAND_ERROR_IS_FATAL ANY)

# Each function has its import address "__imp_<name>"; nm lists it with the letter I.
string(REGEX MATCHALL " I __imp_[^\n]+" imports "${symbols}")
list(TRANSFORM imports REPLACE "^ I __imp_" "    ")
list(SORT imports)
list(REMOVE_DUPLICATES imports)
list(JOIN imports "\n" exports)

file(WRITE "${DEFINITION}" "LIBRARY \"${DLL}\"\nEXPORTS\n${exports}\n")
