# cmake -DSCDOC=... -DGZIP=... -DSOURCE=page.scd -DPAGE=page.1 [-DRELEASE_EPOCH=...]
#   -P man_page.cmake:
# turns a man page's scdoc source into roff, and the roff into the gzip file that
# is installed. gzip -n keeps the name and time out, so the same source always
# gives the same bytes.
foreach(variable SCDOC GZIP SOURCE PAGE)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "man_page.cmake: ${variable} is not set")
  endif()
endforeach()
# scdoc dates the page by SOURCE_DATE_EPOCH; one set by the caller wins.
if(RELEASE_EPOCH AND NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  set(ENV{SOURCE_DATE_EPOCH} ${RELEASE_EPOCH})
endif()
execute_process(COMMAND ${SCDOC} INPUT_FILE ${SOURCE} OUTPUT_FILE ${PAGE}.new
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  file(REMOVE ${PAGE}.new)
  message(FATAL_ERROR "scdoc could not turn ${SOURCE} into a man page")
endif()
file(RENAME ${PAGE}.new ${PAGE})
execute_process(COMMAND ${GZIP} -9nc ${PAGE} OUTPUT_FILE ${PAGE}.gz.new RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  file(REMOVE ${PAGE}.gz.new)
  message(FATAL_ERROR "gzip could not compress ${PAGE}")
endif()
file(RENAME ${PAGE}.gz.new ${PAGE}.gz)
