# The tests that measure where notes land on the JACK server's cycles run alone, so that no other test
# takes the cores their driver, server and recorder need (CTest includes this after the discovered tests).
set_tests_properties(
  JackTiming.EveryNoteArrivesAtItsPlaceWhateverThePeriod
  JackTiming.AStopInTheMiddleLeavesNothingSounding
  JackTiming.NotesOffDropsWhatWaitsForItsCycleAndEndsWhatItWouldHaveEnded
  JackWire.ARunsMessagesGoOutInOneCycle
  PROPERTIES RUN_SERIAL TRUE)
