; Plays 1000 Hz (divisor 1193) then 440 Hz (divisor 2712) on the speaker, each for nine BIOS
; ticks (about 0.49 s), with the speaker off for nine ticks between them, then exits.
org 100h
  mov bx, 1193
  call tone
  call wait9
  mov bx, 2712
  call tone
  mov ax, 4C00h
  int 21h
tone:
  mov al, 0B6h              ; channel 2, low then high byte, mode 3
  out 43h, al
  mov ax, bx
  out 42h, al
  mov al, ah
  out 42h, al
  in al, 61h
  or al, 3                  ; gate and speaker on
  out 61h, al
  call wait9
  in al, 61h
  and al, 0FCh              ; both off
  out 61h, al
  ret
wait9:                      ; waits for the tick count to move nine times
  push ds
  mov ax, 40h
  mov ds, ax
  mov cx, 9
.tick:
  mov dx, [6Ch]
.same:
  sti
  hlt
  cmp dx, [6Ch]
  je .same
  loop .tick
  pop ds
  ret
