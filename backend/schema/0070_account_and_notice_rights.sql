-- Rights of the account and of the notices written on a member's behalf:
--
-- - A confirmation mail for a new login address counts against a per-user limit (the auth
--   server takes `auth.take_email_change_mail`).
-- - Support tickets, customer replies and customer status changes are limited per user and per
--   association; staff get the in-app notice of each, but a mail about one ticket at most once
--   within ten minutes.
-- - The notices of an appointment or change of role and the role-assignment activity entry are
--   written by the server when an administrator records an assignment that the member's stored
--   role shows; no client writes them.
-- - A staff reactivation counts against the plan's member limit as a client's does.
-- - A vote's organizer is the writer of its insert and stays.

-- Address-change mail --------------------------------------------------------------------------

-- One confirmation mail of a new address for user `p_user`: a burst of 5, then one a minute.
create or replace function auth.take_email_change_mail(p_user uuid) returns boolean
language sql security definer set search_path = '' as $$
  select auth.take_client_slot('email_change', 'user:' || p_user::text, 5, 1)
$$;
revoke execute on function auth.take_email_change_mail(uuid) from public, anon, authenticated;
grant execute on function auth.take_email_change_mail(uuid) to service_role;

-- Support limits -------------------------------------------------------------------------------

-- Takes one support write of `p_kind` ('ticket', 'reply' or 'status') for the caller and for
-- association `p_association`, or refuses with 429.
create or replace function kelmar.take_support_slot(p_kind text, p_association uuid)
returns void
language plpgsql security definer set search_path = '' as $$
declare
  v_user_burst integer;
  v_user_rate double precision;
  v_assoc_burst integer;
  v_assoc_rate double precision;
  v_what text;
begin
  case p_kind
    when 'ticket' then
      v_user_burst := 5; v_user_rate := 2; v_assoc_burst := 20; v_assoc_rate := 10;
      v_what := 'support tickets';
    when 'reply' then
      v_user_burst := 30; v_user_rate := 10; v_assoc_burst := 100; v_assoc_rate := 50;
      v_what := 'support replies';
    else
      v_user_burst := 10; v_user_rate := 5; v_assoc_burst := 40; v_assoc_rate := 20;
      v_what := 'support ticket changes';
  end case;
  if not auth.take_client_slot('support_' || p_kind, 'user:' || coalesce(auth.uid()::text, ''),
                               v_user_burst, v_user_rate) then
    raise exception 'Too many %. Please try again later.', v_what using errcode = 'PT429';
  end if;
  if not auth.take_client_slot('support_' || p_kind || '_association',
                               coalesce(p_association::text, ''), v_assoc_burst, v_assoc_rate)
  then
    raise exception 'This association sends too many %. Please try again later.', v_what
      using errcode = 'PT429';
  end if;
end
$$;
revoke execute on function kelmar.take_support_slot(text, uuid) from public, anon;
grant execute on function kelmar.take_support_slot(text, uuid) to authenticated, service_role;

-- When staff were last mailed about a ticket.
create table kelmar.support_staff_mail_marks (
  ticket_id uuid primary key references public.support_tickets (id) on delete cascade,
  mailed_at timestamptz not null
);
revoke all on kelmar.support_staff_mail_marks from public, anon, authenticated;

-- The notice of ticket `p_ticket` to every active staff member with a sign-in account, and the
-- mail to every active staff address unless it was mailed about this ticket within the last ten
-- minutes.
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
  for s in select x.auth_user_id, x.email,
                  exists (select 1 from auth.users u where u.id = x.auth_user_id) as has_row
           from public.super_admins x
           where x.is_active and lower(btrim(coalesce(x.status, 'active'))) = 'active'
           order by x.created_at, x.id loop
    if s.has_row then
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

-- The old staff notice without a ticket is the server's only. A staff row whose sign-in account
-- is gone holds no in-app notice (its insert would break the notice's foreign key and take the
-- customer's action down with it): such a member is only mailed, here as above.
create or replace function kelmar.notify_support_staff(p_title text, p_message text)
returns void
language plpgsql security definer set search_path = '' as $$
declare
  s record;
begin
  for s in select x.auth_user_id, x.email,
                  exists (select 1 from auth.users u where u.id = x.auth_user_id) as has_row
           from public.super_admins x
           where x.is_active and lower(btrim(coalesce(x.status, 'active'))) = 'active'
           order by x.created_at, x.id loop
    if s.has_row then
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

-- A customer's new ticket counts against the ticket limits.
create or replace function kelmar.support_tickets_before_insert() returns trigger
language plpgsql set search_path = '' as $$
declare
  v_user public.users;
begin
  if kelmar.is_client_request() then
    if kelmar.my_staff_id() is null then
      perform kelmar.take_support_slot('ticket', new.association_id);
    end if;
    select * into v_user from public.users where id = auth.uid();
    new.requester_name := kelmar.support_user_name(v_user);
    new.requester_email := btrim(coalesce(v_user.email, ''));
    new.requester_role := coalesce(nullif(btrim(coalesce(v_user.role_slug, '')), ''), 'member');
    new.subject := btrim(new.subject);
    new.escalation_type := null;
    new.assigned_super_admin_id := null;
    new.first_response_at := null;
    new.resolved_at := null;
    new.closed_at := null;
    new.satisfaction_rating := null;
    new.satisfaction_feedback := null;
    new.last_message_at := now();
    new.created_at := now();
  end if;
  new.updated_at := now();
  return new;
end
$$;

-- Staff hear of a new ticket and of a customer's status change (which counts against the
-- status limits).
create or replace function kelmar.support_tickets_notify() returns trigger
language plpgsql set search_path = '' as $$
begin
  if not kelmar.is_client_request() then
    return null;
  end if;
  if tg_op = 'INSERT' then
    perform kelmar.notify_support_staff_of(new.id,
      'New support ticket',
      coalesce(new.requester_name, '') || ' opened ' || new.ticket_number || ': ' || new.subject);
  elsif kelmar.my_staff_id() is null and new.status is distinct from old.status then
    perform kelmar.take_support_slot('status', new.association_id);
    perform kelmar.notify_support_staff_of(new.id,
      'Support ticket updated',
      new.ticket_number || ' is now ' || kelmar.support_human(new.status) || '.');
  end if;
  return null;
end
$$;

-- A reply moves its ticket; a customer's reply also tells staff. A ticket's first message is
-- its description, told by the ticket's own notice. Runs as the owner: a customer may not set
-- "waiting_for_support" by hand.
create or replace function kelmar.support_apply_reply(p_message uuid) returns void
language plpgsql security definer set search_path = '' as $$
declare
  v_message public.support_ticket_messages;
  v_ticket public.support_tickets;
begin
  select * into v_message from public.support_ticket_messages where id = p_message;
  if v_message.id is null or v_message.is_internal_note is true then
    return;
  end if;
  if not exists (select 1 from public.support_ticket_messages m
                 where m.ticket_id = v_message.ticket_id and m.id <> v_message.id) then
    return;
  end if;
  select * into v_ticket from public.support_tickets where id = v_message.ticket_id;
  if v_message.sender_role = 'super_admin' then
    update public.support_tickets
       set status = 'waiting_for_customer', last_message_at = now(),
           first_response_at = coalesce(first_response_at, now())
     where id = v_ticket.id;
  else
    update public.support_tickets
       set status = 'waiting_for_support', last_message_at = now()
     where id = v_ticket.id;
    perform kelmar.notify_support_staff_of(v_ticket.id,
      'Customer replied',
      coalesce(v_message.sender_name, '') || ' replied to ' || v_ticket.ticket_number || '.');
  end if;
end
$$;

-- A customer's message counts against the reply limits.
create or replace function kelmar.support_ticket_messages_limit() returns trigger
language plpgsql set search_path = '' as $$
begin
  if new.sender_super_admin_id is null and kelmar.my_staff_id() is null then
    perform kelmar.take_support_slot('reply', new.association_id);
  end if;
  return new;
end
$$;
revoke execute on function kelmar.support_ticket_messages_limit() from public;
create trigger support_ticket_messages_15_limit before insert on public.support_ticket_messages
  for each row when (current_user in ('anon', 'authenticated'))
  execute function kelmar.support_ticket_messages_limit();

-- Role notices and entries -----------------------------------------------------------------------

delete from kelmar.client_notification_types where type in ('role_assigned', 'role_changed');

-- A role's label on the leadership screens; anything else reads as a member.
create or replace function kelmar.leadership_role_label(p_role text) returns text
language sql immutable set search_path = '' as $$
  select case kelmar.norm_role(p_role)
           when 'assoc_admin' then 'Association Administrator'
           when 'president' then 'President'
           when 'chairperson' then 'Chairperson'
           when 'vice_chairperson' then 'Vice Chairperson'
           when 'treasurer' then 'Treasurer'
           when 'secretary' then 'Secretary'
           when 'assistant_secretary' then 'Assistant Secretary'
           when 'financial_secretary' then 'Financial Secretary'
           when 'public_relations_officer' then 'Public Relations Officer'
           else 'Member'
         end
$$;

-- An administrator's history row of an assignment the member's stored role shows: the activity
-- entry in the administrator's name and the member's notice.
create or replace function kelmar.role_assignment_announce() returns trigger
language plpgsql security definer set search_path = '' as $$
declare
  v_admin public.users;
  v_old text := kelmar.leadership_role_label(new.old_role);
  v_new text := kelmar.leadership_role_label(new.new_role);
  v_name text := coalesce(new.member_name, 'Unnamed member');
  v_appointed boolean := kelmar.norm_role(new.old_role) = 'member';
  v_sentence text;
begin
  if new.member_id is null or new.changed_by is null
     or kelmar.norm_role(new.old_role) = kelmar.norm_role(new.new_role)
     or not exists (select 1 from public.users u
                    where u.id = new.member_id and u.association_id = new.association_id
                      and kelmar.norm_role(u.role_slug) = kelmar.norm_role(new.new_role)) then
    return null;
  end if;
  select * into v_admin from public.users where id = new.changed_by;
  v_sentence := case
    when v_appointed then v_name || ' has been appointed ' || v_new || '.'
    when new.member_id = new.changed_by then v_name || ' has changed role to ' || v_new || '.'
    else v_name || ' has changed role from ' || v_old || ' to ' || v_new || '.'
  end;
  insert into public.activity_logs (association_id, user_id, user_name, user_avatar, action,
                                    entity_type, entity_id, entity_name, description, metadata,
                                    icon_type, severity)
  values (new.association_id, new.changed_by,
          coalesce(nullif(btrim(coalesce(v_admin.first_name, '') || ' '
                                || coalesce(v_admin.last_name, '')), ''),
                   nullif(btrim(v_admin.email), ''), 'Unknown User'),
          v_admin.avatar_url, 'update', 'member', new.member_id::text, v_name, v_sentence,
          jsonb_build_object('module', 'role_assignment', 'old_role', v_old, 'new_role', v_new,
                             'assignment_source', new.assignment_source,
                             'recommendation_score', new.recommendation_score),
          'member_update', 'success');
  insert into public.notifications (user_id, association_id, type, title, message, data,
                                    action_url, action_type, sender_id)
  values (new.member_id, new.association_id,
          case when v_appointed then 'role_assigned' else 'role_changed' end,
          case when v_appointed then 'You have a new leadership role'
               else 'Your role has changed' end,
          v_sentence,
          jsonb_build_object('member_id', new.member_id, 'old_role', v_old, 'new_role', v_new,
                             'source', new.assignment_source),
          '/leadership/' || new.member_id::text, 'open_role_assignment', new.changed_by);
  return null;
end
$$;
revoke execute on function kelmar.role_assignment_announce() from public;
create trigger role_assignment_history_20_announce after insert
  on public.role_assignment_history
  for each row when (current_user in ('anon', 'authenticated'))
  execute function kelmar.role_assignment_announce();

-- A client's activity entries are the writer's own; the role-assignment entries are the
-- server's.
create or replace function kelmar.activity_logs_guard() returns trigger
language plpgsql set search_path = '' as $$
begin
  if kelmar.is_client_request() then
    if new.metadata ->> 'module' = 'role_assignment' then
      raise exception 'Role assignment entries are written by the server.'
        using errcode = '42501';
    end if;
    new := kelmar.activity_logs_fill(new);
  end if;
  return new;
end
$$;

-- The member limit for staff ----------------------------------------------------------------------

-- Whether user `p_user` may become an active member of `p_association` again: the
-- subscription's limit (none, or 0, lets it through) against the active members and the seats
-- held by accepted requests, counted under the subscription's row lock.
create or replace function kelmar.check_reactivation_limit(p_association uuid, p_user uuid)
returns void
language plpgsql security definer set search_path = '' as $$
declare
  v_sub uuid;
  v_limit integer;
  v_count integer;
begin
  select s.id, s.member_limit into v_sub, v_limit from public.subscriptions s
  where s.association_id = p_association for update;
  if v_sub is null or v_limit is null or v_limit <= 0 then
    return;
  end if;
  v_count := kelmar.active_members(p_association, p_user)
             + kelmar.reserved_seats(p_association);
  if v_count >= v_limit then
    raise exception '%', 'This association already has ' || v_count || ' active '
      || case when v_count = 1 then 'member' else 'members' end
      || ', which matches the current subscription limit of ' || v_limit
      || '. Reduce active members first or upgrade the association plan before reactivating '
      || 'this member.'
      using errcode = 'PT409';
  end if;
end
$$;
revoke execute on function kelmar.check_reactivation_limit(uuid, uuid)
  from public, anon, authenticated;

create or replace function kelmar.users_reactivation_limit() returns trigger
language plpgsql security definer set search_path = '' as $$
begin
  perform kelmar.check_reactivation_limit(new.association_id, new.id);
  return new;
end
$$;

create or replace function public.super_admin_update_user_status(p_user_id uuid, p_status text,
    p_reason text) returns jsonb
language plpgsql security definer set search_path = '' as $$
declare
  v_actor uuid := kelmar.user_staff_actor();
  v_status text := btrim(coalesce(p_status, ''));
  v_reason text := kelmar.user_action_text(p_reason, 4000);
  v_old public.users;
  v_change jsonb;
begin
  if v_status not in ('active', 'inactive', 'suspended', 'disabled', 'removed_from_association',
                      'under_review', 'investigation', 'banned') then
    raise exception 'Unknown account status.' using errcode = 'PT400';
  end if;
  v_old := kelmar.user_action_target(p_user_id);
  v_change := jsonb_build_object('status', v_status, 'updated_at', now());
  if v_status = 'active' then
    v_change := v_change || jsonb_build_object('is_active', true);
    if v_old.is_active is not true and v_old.association_id is not null then
      perform kelmar.check_reactivation_limit(v_old.association_id, v_old.id);
    end if;
  elsif v_status in ('suspended', 'disabled', 'removed_from_association') then
    v_change := v_change || jsonb_build_object('is_active', false);
  end if;

  update public.users u set
    status = v_status,
    updated_at = now(),
    is_active = coalesce((v_change ->> 'is_active')::boolean, u.is_active)
  where u.id = p_user_id;

  insert into public.super_admin_user_actions
    (target_user_id, association_id, actor_super_admin_id, actor_user_id, action,
     previous_state, new_state, reason, severity)
  values (p_user_id, v_old.association_id, v_actor, kelmar.association_staff_user(),
          'user_' || v_status,
          jsonb_build_object('is_active', v_old.is_active, 'status', v_old.status,
                             'is_email_verified', v_old.is_email_verified),
          v_change, v_reason,
          case when v_status in ('suspended', 'disabled') then 'critical' else 'warning' end);

  perform kelmar.user_action_notify(v_old, 'system_alert', 'Account status updated',
    coalesce(nullif(v_reason, ''),
             'Your Kelmar account status has been updated by the platform team.'));
  return v_change;
end
$$;

-- The vote's organizer --------------------------------------------------------------------------

-- A client's vote is written in its writer's name once, on insert; its association never
-- changes; an agenda item must be one of the linked meeting's.
create or replace function kelmar.votes_guard() returns trigger
language plpgsql set search_path = '' as $$
begin
  if kelmar.is_client_request() then
    if tg_op = 'INSERT' then
      new.created_by := kelmar.vote_member_id();
    else
      new.created_by := old.created_by;
      if new.association_id is distinct from old.association_id then
        raise exception 'association_id cannot change' using errcode = '42501';
      end if;
      new.created_at := old.created_at;
    end if;
  end if;
  if new.linked_agenda_item_id is not null
     and not kelmar.agenda_item_in_meeting(new.linked_agenda_item_id, new.linked_meeting_id,
                                           new.association_id) then
    raise exception 'the agenda item is not one of the linked meeting''s' using errcode = '23503';
  end if;
  return new;
end
$$;
