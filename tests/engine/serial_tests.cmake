# The engine test that plays on a JACK server's long cycles runs alone, so that no other test takes
# the cores its driver, server and recorder need (CTest includes this after the discovered tests).
set_tests_properties(JackPauseTest.PauseAndContinueSoundEveryNoteOnceInOrder PROPERTIES RUN_SERIAL TRUE)
