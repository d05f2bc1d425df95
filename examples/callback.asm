; The demo's DOS program. Started by the script with exec, it calls back into the
; interpreter five times through int 10h function 47h (ES:DX the script text, CX its
; length), each time running a line that calls the demo's dos.txt at its label "step"
; with the step number. Between calls it waits about a quarter of a second on the BIOS
; tick count. It ends with exit code 0, or with the number of the first script error.
org 100h
  push cs
  pop es
  mov byte [step], '1'
next:
  mov ah, 47h
  mov dx, line
  mov cx, line_end - line
  int 10h
  test ax, ax
  jnz done
  call pause
  inc byte [step]
  cmp byte [step], '6'
  jne next
  xor ax, ax
done:
  mov ah, 4Ch
  int 21h

; Waits five BIOS ticks (int 1Ah function 0 gives the tick count in CX:DX).
pause:
  xor ah, ah
  int 1Ah
  mov bx, dx
  add bx, 5
.wait:
  xor ah, ah
  int 1Ah
  cmp dx, bx
  jne .wait
  ret

line db "call dos step "
step db "1", 13, 10
line_end:
