; Plays 186 cycles of a wave the program switches itself: the speaker on for 100 units and off
; for 100, a unit being one cycle of bit 3 of channel 2's count (16 counts), with interrupts
; disabled throughout; 1,193,182 / 3,200 = 372.87 Hz for about half a second.
org 100h
  cli
  in al, 61h
  or al, 1                  ; gate of channel 2 on
  and al, 0FDh              ; speaker off
  out 61h, al
  mov al, 94h               ; channel 2, low byte only, mode 2
  out 43h, al
  xor al, al
  out 42h, al
  mov bp, 186
.cycle:
  in al, 61h
  or al, 2
  out 61h, al
  mov cx, 100
  call units
  in al, 61h
  and al, 0FDh
  out 61h, al
  mov cx, 100
  call units
  dec bp
  jnz .cycle
  sti
  mov ax, 4C00h
  int 21h
units:                      ; cx units: bit 3 goes to 0, then back to 1
.low:
  in al, 42h
  test al, 8
  jnz .low
.high:
  in al, 42h
  test al, 8
  jz .high
  loop units
  ret
