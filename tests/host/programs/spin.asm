; Never stops.
org 100h
forever:
  jmp forever
