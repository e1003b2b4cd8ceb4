# The FFT behind Cfft: exactly one backend source joins swcore_objects, and
# what it links goes through swcore_backend_libs.
#
#   default           pocketfft (BSD-3), header only, from Debian's gemmi-dev
#   SWCORE_FFT_FFTW   FFTW3 single precision (GPL), through pkg-config fftw3f

if(SWCORE_FFT_FFTW)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(SWCORE_FFTW3F REQUIRED IMPORTED_TARGET fftw3f)
  set(SWCORE_FFT_SOURCE ${CMAKE_CURRENT_LIST_DIR}/FftBackendFftw.cpp)
  set_property(SOURCE ${SWCORE_FFT_SOURCE} APPEND PROPERTY
    INCLUDE_DIRECTORIES ${SWCORE_FFTW3F_INCLUDE_DIRS})
  target_link_libraries(swcore_backend_libs INTERFACE PkgConfig::SWCORE_FFTW3F)
  message(STATUS "SWCore FFT backend: FFTW3 (fftw3f ${SWCORE_FFTW3F_VERSION}; GPL)")
else()
  find_path(SWCORE_POCKETFFT_INCLUDE_DIR
    NAMES gemmi/third_party/pocketfft_hdronly.h
    DOC "Directory holding gemmi/third_party/pocketfft_hdronly.h (Debian package gemmi-dev)")
  if(NOT SWCORE_POCKETFFT_INCLUDE_DIR)
    message(FATAL_ERROR "pocketfft_hdronly.h not found: install gemmi-dev, set SWCORE_POCKETFFT_INCLUDE_DIR "
                        "to the directory above gemmi/third_party/, or configure with -DSWCORE_FFT_FFTW=ON")
  endif()
  set(SWCORE_FFT_SOURCE ${CMAKE_CURRENT_LIST_DIR}/FftBackendPocketfft.cpp)
  # Only the backend source sees the header: no other file may compile it.
  set_property(SOURCE ${SWCORE_FFT_SOURCE} APPEND PROPERTY
    INCLUDE_DIRECTORIES ${SWCORE_POCKETFFT_INCLUDE_DIR})
  message(STATUS "SWCore FFT backend: pocketfft (${SWCORE_POCKETFFT_INCLUDE_DIR})")
endif()
target_sources(swcore_objects PRIVATE ${SWCORE_FFT_SOURCE})
