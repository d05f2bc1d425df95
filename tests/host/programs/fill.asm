; Writes 32 KB blocks to FILL.DAT until a write stops short, as on a full disk; exit code 0
; then, 1 when 64 MB went out without one, 2 when the file cannot be made.
org 100h
  mov ah, 3Ch
  xor cx, cx
  mov dx, name
  int 21h
  jc cannot
  mov bx, ax
  mov si, 2048
again:
  mov ah, 40h
  mov cx, 8000h
  xor dx, dx
  int 21h
  jc cannot
  cmp ax, 8000h
  jne short_write
  dec si
  jnz again
  mov al, 1
  jmp done
short_write:
  mov ah, 3Eh
  int 21h
  mov al, 0
  jmp done
cannot:
  mov al, 2
done:
  mov ah, 4Ch
  int 21h
name db "FILL.DAT", 0
