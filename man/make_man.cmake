# Writes a manual page from a tool's own --help text, so the two always agree.
#   cmake -DTOOL=path -DNAME=kestort -DSUMMARY="..." -DSEE="..." -DOUT=file.1 -P make_man.cmake
execute_process(COMMAND ${TOOL} --help OUTPUT_VARIABLE help RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${TOOL} --help failed")
endif()
# roff: a backslash is written \e; a line starting with a dot or quote needs \& before it.
string(REPLACE "\\" "\\e" help "${help}")
string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" help "${help}")
string(TOUPPER "${NAME}" upper)
file(WRITE ${OUT} ".TH ${upper} 1 \"\" \"Kesto ${VERSION}\" \"User Commands\"\n"
     ".SH NAME\n${NAME} \\- ${SUMMARY}\n"
     ".SH DESCRIPTION\nThe text below is what\n.B ${NAME} --help\nprints.\n"
     ".PP\n.nf\n${help}.fi\n"
     ".SH SEE ALSO\n${SEE}\n")
