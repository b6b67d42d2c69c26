-- A staff notice holds the staff member's sign-in account while it is written (a share lock on
-- its key, as the notice's foreign key takes): an account deleted between the check and the
-- insert broke the key and took the customer's ticket, reply or rating down with it. A staff row
-- whose account is gone, or goes meanwhile, holds no in-app notice and is only mailed.
create or replace function kelmar.notify_support_staff_of(p_ticket uuid, p_title text,
                                                         p_message text)
returns void
language plpgsql security definer set search_path = '' as $$
declare
  s record;
  v_mail boolean := false;
begin
  insert into kelmar.support_staff_mail_marks as m (ticket_id, mailed_at)
  values (p_ticket, now())
  on conflict (ticket_id) do update set mailed_at = excluded.mailed_at
    where m.mailed_at <= now() - interval '10 minutes'
  returning true into v_mail;
  for s in select x.auth_user_id, x.email
           from public.super_admins x
           where x.is_active and lower(btrim(coalesce(x.status, 'active'))) = 'active'
           order by x.created_at, x.id loop
    -- The account is held while its notice is written: one deleted meanwhile is skipped.
    perform 1 from auth.users u where u.id = s.auth_user_id for key share;
    if found then
      insert into public.notifications (user_id, association_id, type, title, message, data,
                                        action_type)
      values (s.auth_user_id, null, 'support_ticket', p_title, p_message,
              '{"source": "support_help_desk"}', 'support');
    end if;
    if coalesce(v_mail, false) then
      perform kelmar.send_support_mail(s.email, p_title, p_message, null);
    end if;
  end loop;
end
$$;
revoke execute on function kelmar.notify_support_staff_of(uuid, text, text) from public, anon;
grant execute on function kelmar.notify_support_staff_of(uuid, text, text)
  to authenticated, service_role;

-- The old staff notice without a ticket, as above.
create or replace function kelmar.notify_support_staff(p_title text, p_message text)
returns void
language plpgsql security definer set search_path = '' as $$
declare
  s record;
begin
  for s in select x.auth_user_id, x.email
           from public.super_admins x
           where x.is_active and lower(btrim(coalesce(x.status, 'active'))) = 'active'
           order by x.created_at, x.id loop
    -- The account is held while its notice is written: one deleted meanwhile is skipped.
    perform 1 from auth.users u where u.id = s.auth_user_id for key share;
    if found then
      insert into public.notifications (user_id, association_id, type, title, message, data,
                                        action_type)
      values (s.auth_user_id, null, 'support_ticket', p_title, p_message,
              '{"source": "support_help_desk"}', 'support');
    end if;
    perform kelmar.send_support_mail(s.email, p_title, p_message, null);
  end loop;
end
$$;
revoke execute on function kelmar.notify_support_staff(text, text) from anon, authenticated;
