# The repository check of the test command (cmake/ignored-tracked.sh) on two small clones made here:
# one that tracks a log its .gitignore leaves out must fail, naming the file; one that tracks only
# what it keeps must pass.
#   cmake -DOUT_DIR=<the test's own folder> -P CheckIgnoredTracked.cmake
cmake_minimum_required(VERSION 3.25)
get_filename_component(root "${CMAKE_CURRENT_LIST_DIR}/../.." ABSOLUTE)
find_program(git git REQUIRED)
file(REMOVE_RECURSE "${OUT_DIR}")

# clone(<name> <force-added file or "">): a clone whose .gitignore leaves out logs/, with one kept file.
function(clone name forced)
  set(dir "${OUT_DIR}/${name}")
  file(WRITE "${dir}/.gitignore" "/logs/\n")
  file(WRITE "${dir}/kept.txt" "kept\n")
  file(WRITE "${dir}/logs/def/errlog.txt" "")
  execute_process(COMMAND "${git}" init -q WORKING_DIRECTORY "${dir}" RESULT_VARIABLE rc)
  execute_process(COMMAND "${git}" add .gitignore kept.txt WORKING_DIRECTORY "${dir}")
  if(forced)
    execute_process(COMMAND "${git}" add -f "${forced}" WORKING_DIRECTORY "${dir}")
  endif()
endfunction()

function(check name expected)
  execute_process(COMMAND "${root}/cmake/ignored-tracked.sh" "${OUT_DIR}/${name}"
                  OUTPUT_VARIABLE out ERROR_VARIABLE out RESULT_VARIABLE rc)
  if(NOT rc EQUAL expected)
    message(SEND_ERROR "${name}: the check answered ${rc}, not ${expected}:\n${out}")
  elseif(expected AND NOT out MATCHES "logs/def/errlog.txt")
    message(SEND_ERROR "${name}: the check failed without naming the tracked log:\n${out}")
  endif()
endfunction()

clone(tracks-a-log logs/def/errlog.txt)
check(tracks-a-log 1)
clone(clean "")
check(clean 0)
